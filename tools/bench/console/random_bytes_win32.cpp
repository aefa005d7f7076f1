// rand_s draws from the system's random source (RtlGenRandom), not from rand's seed.
#define _CRT_RAND_S
#include <stdlib.h>

#include <cstring>

#include "tools/bench/console/random_bytes.h"

namespace fee_bench::console {

bool random_bytes(unsigned char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        unsigned int word = 0;
        if (::rand_s(&word) != 0) {
            return false;
        }
        const std::size_t piece = size - done < sizeof word ? size - done : sizeof word;
        std::memcpy(bytes + done, &word, piece);
        done += piece;
    }
    return true;
}

}  // namespace fee_bench::console

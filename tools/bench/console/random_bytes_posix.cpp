/*
 * Succeeds only when a single getrandom call delivers all the bytes asked for.
 */
#include <sys/random.h>

#include "tools/bench/console/random_bytes.h"

namespace fee_bench::console {

bool random_bytes(unsigned char* bytes, std::size_t size) {
    return ::getrandom(bytes, size, 0) == static_cast<ssize_t>(size);
}

}  // namespace fee_bench::console

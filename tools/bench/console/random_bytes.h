// Bytes from the system's random source, for secrets such as the console's token.
#pragma once

#include <cstddef>

namespace fee_bench::console {

// Fills size bytes; false when the source gave fewer.
bool random_bytes(unsigned char* bytes, std::size_t size);

}  // namespace fee_bench::console

/*
 * Any width other than 64 gets the 32-bit build's name.
 */
#include "tools/common/build_facts.h"

namespace cli {

std::string_view build_for_bits(int bits) {
    return bits == 64 ? "windows-x64" : "windows-x86";
}

}  // namespace cli

#include "tools/common/build_facts.h"

namespace cli {

std::string_view build_for_bits(int /*bits*/) {
    return {};
}

}  // namespace cli

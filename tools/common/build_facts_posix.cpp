#include "tools/common/build_facts.h"

namespace cli {

std::string_view build_for_bits(int /*bits*/) {
    return {};
}

bool trace_can_go_to_debugger() {
    return false;
}

}  // namespace cli

#include "tools/common/library_messages.h"

namespace cli {

bool print_library_messages(const DynamicLibrary& /*library*/) {
    return true;
}

}  // namespace cli

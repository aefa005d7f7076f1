#include "tools/common/library_version.h"

#include "cli/text_values.h"

namespace cli {

std::string library_version_line(std::string_view name, const LibraryFile& file) {
    return concat({name, " ", file.version.empty() ? "(no version known)" : file.version, " at ",
                   file.path.empty() ? "(path unknown)" : file.path, "\n"});
}

}  // namespace cli

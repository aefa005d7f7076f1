// Which file a loaded library came from and which version it declares, for the tools'
// --version: on Windows the module's path and its version resource (nothing the library
// exports); elsewhere the path the loader resolved and, for the package's own library, the
// version of the package the tool was built in, since a shared object carries no version of
// its own.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/dynamic_library.h"

namespace cli {

struct LibraryFile {
    std::string path;     // the full path of the file the process loaded
    std::string version;  // "1.2.0.0"; empty when none is known
};

// own: the library is this package's (not a library it needs from elsewhere).
LibraryFile describe_loaded(const DynamicLibrary& library, bool own);

// One line of --version: "NAME VERSION at PATH".
std::string library_version_line(std::string_view name, const LibraryFile& file);

}  // namespace cli

// The library's messages as lines on standard error, so that a script never waits on a box.
#pragma once

#include "tools/common/dynamic_library.h"

namespace cli {

// Windows: points the library's MessageBoxA import at a function that prints "caption: text"
// in UTF-8 on standard error and answers OK; returns false when the library has no such
// import. POSIX: the library already prints that line itself; nothing to do.
bool print_library_messages(const DynamicLibrary& library);

}  // namespace cli

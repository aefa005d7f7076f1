// Replaces one entry of a loaded module's import address table: the module's calls of that
// import then go to the replacement, with the module itself unchanged on disk.
#pragma once

#include <windows.h>

namespace cli {

// Points module's import of function (imported by name from dll, case-insensitive) at
// replacement. Returns the previous target, or nullptr when the module has no such import.
void* patch_import(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace cli

// Replaces one entry of a loaded module's import address table, so a test can watch the calls
// the shipped DLL makes into the system without rebuilding it.
#pragma once

#include <windows.h>

namespace wine_test {

// Points module's import of function (imported by name from dll, case-insensitive) at
// replacement. Returns the previous target, or nullptr when the module has no such import.
void* patch_import(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace wine_test

// Watches the files a loaded module opens and the handles it closes, by replacing CreateFileA
// and CloseHandle in its import table with recorders that call through to the real ones. A
// test sees the device name the module asked for and whether every opened port was closed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wine_test {

struct HandleEvent {
    enum class Kind { Open, Close };
    Kind kind;
    std::string name;  // the name passed to CreateFileA (empty for a close)
    HANDLE handle;     // what CreateFileA returned, or what was closed
    // The open's other arguments: what makes the port exclusive, existing-only, synchronous.
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
    DWORD flags = 0;
};

// Patches module's CreateFileA and CloseHandle; false when it imports neither.
bool watch_handles(HMODULE module);
std::vector<HandleEvent>& handle_events();

// The events about names that start with prefix (case-sensitive), and the closes of the
// handles those opens returned, in the order they happened.
std::vector<HandleEvent> events_for(const std::string& prefix);

}  // namespace wine_test

// Records the message boxes a loaded DLL shows, by replacing MessageBoxA in its import table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wine_test {

struct RecordedBox {
    HWND owner;
    std::string text;     // the bytes as passed (GBK)
    std::string caption;  // the bytes as passed (GBK)
    UINT type;
};

// Patches module's MessageBoxA; false when the module does not import it.
bool record_message_boxes(HMODULE module);
std::vector<RecordedBox>& recorded_boxes();

}  // namespace wine_test

// Records the message boxes a loaded DLL shows, by replacing MessageBoxA in its import table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/messages.h"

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
// The boxes shown since the last take, as message ids, and clears them. Each must have the form
// of the libraries' message box (no owner, their caption, OK only) and one of their texts.
std::vector<platform::MessageId> take_recorded_messages();

}  // namespace wine_test

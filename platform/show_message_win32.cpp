#include <windows.h>

#include "platform/messages.h"

namespace platform {

// Modal, no owner window, one OK button and no icon: the box blocks the caller until dismissed.
void show_message_on_platform(const MessageText& text, const MessageText& title) {
    MessageBoxA(nullptr, text.gbk, title.gbk, MB_OK);
}

}  // namespace platform

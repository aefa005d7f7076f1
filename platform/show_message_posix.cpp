#include <unistd.h>

#include <cstring>

#include "platform/messages.h"

namespace platform {

namespace {
void write_all(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            return;  // nowhere to report to; the status value still tells the caller
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}
}  // namespace

// Without a windowing message box: "caption: text" as one UTF-8 line on standard error.
// It does not block.
void show_message_on_platform(const MessageText& text, const MessageText& title) {
    write_all(title.utf8);
    write_all(": ");
    write_all(text.utf8);
    write_all("\n");
}

}  // namespace platform

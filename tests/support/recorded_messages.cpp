// The test programs' message display: each message the library shows is recorded by id while
// a MessageCapture is active, and dropped otherwise, so nothing blocks on a box or reaches
// standard error. Linked in place of show_message_win32.cpp / show_message_posix.cpp.
#include "platform/messages.h"
#include "tests/support/message_capture.h"

namespace test_support {
namespace {

bool g_recording = false;

}  // namespace

std::vector<platform::MessageId>& recorded_messages() {
    static std::vector<platform::MessageId> ids;
    return ids;
}

void set_recording(bool on) {
    g_recording = on;
}

}  // namespace test_support

namespace platform {

void show_message_on_platform(const MessageText& text, const MessageText& /*title*/) {
    if (test_support::g_recording) {
        test_support::recorded_messages().push_back(text.id);
    }
}

}  // namespace platform

// The messages the library shows, caught instead of shown, for as long as the capture lives;
// oldest first. One capture at a time. A program that uses it links test_message_recorder,
// which stands in for the platform's message display (outside a capture it drops messages).
#pragma once

#include <vector>

#include "platform/messages.h"

namespace test_support {

// The messages recorded since the capture began; nothing is recorded while none is active.
std::vector<platform::MessageId>& recorded_messages();
void set_recording(bool on);

class MessageCapture {
  public:
    MessageCapture() {
        recorded_messages().clear();
        set_recording(true);
    }
    ~MessageCapture() {
        set_recording(false);
        recorded_messages().clear();
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<platform::MessageId>& messages() const { return recorded_messages(); }
    void clear() { recorded_messages().clear(); }
    // The messages so far, leaving none.
    std::vector<platform::MessageId> take() {
        std::vector<platform::MessageId> out;
        out.swap(recorded_messages());
        return out;
    }
};

}  // namespace test_support

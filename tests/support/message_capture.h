// The messages the library shows, caught through its message sink instead of on screen, for
// as long as the capture lives; oldest first. One capture at a time.
#pragma once

#include <vector>

#include "platform/messages.h"

namespace test_support {

class MessageCapture {
  public:
    MessageCapture() {
        shown().clear();
        platform::set_message_sink([](platform::MessageId id) { shown().push_back(id); });
    }
    ~MessageCapture() { platform::set_message_sink(nullptr); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<platform::MessageId>& messages() const { return shown(); }
    void clear() { shown().clear(); }
    // The messages so far, leaving none.
    std::vector<platform::MessageId> take() {
        std::vector<platform::MessageId> out;
        out.swap(shown());
        return out;
    }

  private:
    static std::vector<platform::MessageId>& shown() {
        static std::vector<platform::MessageId> ids;
        return ids;
    }
};

}  // namespace test_support

// The scenarios against the shipped shared library, loaded with dlopen and resolved by name:
// its ten exports. It shows its messages as it does for a host, one line each on standard
// error; each line must be the caption, ": " and one of the messages.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/native_binding.h"
#include "tests/e2e/shared_calls.h"
#include "tests/support/stderr_capture.h"

namespace controller_test {
namespace {

std::vector<platform::MessageId> messages_in(const std::string& text) {
    std::vector<platform::MessageId> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        bool known = false;
        for (const platform::MessageText& m : platform::all_messages()) {
            if (line == std::string(platform::caption().utf8) + ": " + m.utf8) {
                out.push_back(m.id);
                known = true;
            }
        }
        EXPECT_TRUE(known) << "not a message line: " << line;
    }
    EXPECT_EQ(start, text.size()) << "an unfinished line: " << text.substr(start);
    return out;
}

class SharedBinding : public e2e::NativeBinding {
  protected:
    std::vector<platform::MessageId> messages_during(const std::function<void()>& during) override {
        const test_support::StderrCapture err;
        during();
        return messages_in(err.text());
    }
};

}  // namespace

bool binding_has_internal_commands() {
    return false;
}

std::chrono::milliseconds binding_read_budget() {
    return kShippedReadBudget;
}

std::unique_ptr<ControllerBinding> make_controller_binding() {
    auto b = std::make_unique<SharedBinding>();
    b->calls = e2e::shared_calls();
    return b;
}

}  // namespace controller_test

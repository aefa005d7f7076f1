// The scenarios against the static core, linked in: exports and internal commands. Its
// messages come through the recording message display.
#include "controller/read_budget.h"
#include "tests/e2e/native_binding.h"
#include "tests/support/message_capture.h"

namespace controller_test {
namespace {

class CoreBinding : public e2e::NativeBinding {
  public:
    CoreBinding() { calls = linked_calls(); }

  protected:
    std::vector<platform::MessageId> messages_during(const std::function<void()>& during) override {
        shown_.clear();
        during();
        return shown_.take();
    }

  private:
    test_support::MessageCapture shown_;
};

}  // namespace

bool binding_has_internal_commands() {
    return true;
}

std::chrono::milliseconds binding_read_budget() {
    return std::chrono::milliseconds(ventrix::read_budget_ms());
}

std::unique_ptr<ControllerBinding> make_controller_binding() {
    return std::make_unique<CoreBinding>();
}

}  // namespace controller_test

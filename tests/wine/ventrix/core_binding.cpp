// The scenarios under Wine against the static core, linked in: exports and internal commands.
// Its messages come through the recording message display, its port opens and closes through
// this program's own import table.
#include <windows.h>

#include "controller/read_budget.h"
#include "tests/support/message_capture.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/sim_binding.h"

namespace controller_test {
namespace {

class CoreBinding : public wine_test::SimBinding {
  public:
    CoreBinding() { calls = linked_calls(); }

  protected:
    void clear_messages() override { shown_.clear(); }
    std::vector<platform::MessageId> take_messages() override { return shown_.take(); }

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
    static const bool watched = wine_test::watch_handles(GetModuleHandleA(nullptr));
    if (!watched) {
        ADD_FAILURE() << "could not patch this program's CreateFileA and CloseHandle";
        return nullptr;
    }
    auto b = std::make_unique<CoreBinding>();
    return b->reset() ? std::move(b) : nullptr;
}

}  // namespace controller_test

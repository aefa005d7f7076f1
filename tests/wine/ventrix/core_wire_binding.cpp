// The wire scenarios under Wine against the static core, linked in: exports and internal
// commands. Its messages come through the message sink, its port opens and closes through this
// program's own import table.
#include <windows.h>

#include "tests/support/message_capture.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/wire_bindings.h"

namespace wire_test {
namespace {

class CoreWireBinding : public wine_test::SimWireBinding {
  public:
    CoreWireBinding() { calls = linked_calls(); }

  protected:
    void clear_messages() override { shown_.clear(); }
    std::size_t messages_shown() const override { return shown_.messages().size(); }

  private:
    test_support::MessageCapture shown_;
};

}  // namespace

bool wire_binding_has_internal_commands() {
    return true;
}

std::unique_ptr<WireBinding> make_wire_binding() {
    static const bool watched = wine_test::watch_handles(GetModuleHandleA(nullptr));
    if (!watched) {
        ADD_FAILURE() << "could not patch this program's CreateFileA and CloseHandle";
        return nullptr;
    }
    return std::make_unique<CoreWireBinding>();
}

}  // namespace wire_test

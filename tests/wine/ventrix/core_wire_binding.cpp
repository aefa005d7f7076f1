// The wire scenarios under Wine against the static core, linked in: exports and internal
// commands. Its messages come through the message sink, its port opens and closes through this
// program's own import table.
#include <windows.h>

#include <vector>

#include "platform/messages.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/wire_bindings.h"

namespace wire_test {
namespace {

std::vector<platform::MessageId>& shown() {
    static std::vector<platform::MessageId> ids;
    return ids;
}

class CoreWireBinding : public wine_test::SimWireBinding {
  public:
    CoreWireBinding() {
        platform::set_message_sink([](platform::MessageId id) { shown().push_back(id); });
        calls = {Pelmora_GetRcdTotalNum, Pelmora_GetRcdByIndex, Pelmora_GetRecentRcd,
                 Pelmora_DelRcdByIndex,  Pelmora_DelAllRcd,     Pelmora_AddList,
                 Pelmora_ClearUpList,    Pelmora_SetTime,       Pelmora_DelAllFlash,
                 Pelmora_SysDeInit,      ventrix::Cmd4B,        ventrix::Cmd34,
                 ventrix::Cmd48,         ventrix::Cmd44,        ventrix::CmdSetRate,
                 ventrix::CmdDelList,    ventrix::CmdF1,        ventrix::Cmd35,
                 ventrix::CmdSetDate,    ventrix::Cmd47,        ventrix::Cmd53,
                 ventrix::Cmd56,         ventrix::Cmd57,        ventrix::CmdE8,
                 ventrix::CmdF7};
    }
    ~CoreWireBinding() override { platform::set_message_sink(nullptr); }

  protected:
    void clear_messages() override { shown().clear(); }
    std::size_t messages_shown() const override { return shown().size(); }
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

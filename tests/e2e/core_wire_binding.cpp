// The wire scenarios against the static core, linked in: exports and internal commands.
#include "tests/e2e/wire_bindings.h"

namespace wire_test {

bool wire_binding_has_internal_commands() {
    return true;
}

std::unique_ptr<WireBinding> make_wire_binding() {
    auto b = std::make_unique<e2e::NativeWireBinding>();
    b->calls = {
        Pelmora_GetRcdTotalNum, Pelmora_GetRcdByIndex, Pelmora_GetRecentRcd, Pelmora_DelRcdByIndex,
        Pelmora_DelAllRcd,      Pelmora_AddList,       Pelmora_ClearUpList,  Pelmora_SetTime,
        Pelmora_DelAllFlash,    Pelmora_SysDeInit,     ventrix::Cmd4B,       ventrix::Cmd34,
        ventrix::Cmd48,         ventrix::Cmd44,        ventrix::CmdSetRate,  ventrix::CmdDelList,
        ventrix::CmdF1,         ventrix::Cmd35,        ventrix::CmdSetDate,  ventrix::Cmd47,
        ventrix::Cmd53,         ventrix::Cmd56,        ventrix::Cmd57,       ventrix::CmdE8,
        ventrix::CmdF7};
    return b;
}

}  // namespace wire_test

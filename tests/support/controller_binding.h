// What the controller's scenarios run against: the library's calls as one function table, the
// simulated controller behind the port, and what one call did there (its result, the frames on
// the line, the messages shown, what happened to the port). Each test program supplies
// make_controller_binding(): the static core natively and under Wine, the shared library, or
// the shipped DLL under Wine, so one set of scenarios proves all of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "controller/command_table.h"
#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/support/bytes.h"

namespace controller_test {

using test_support::Bytes;

// The library's calls as pointers. The internal commands are null where the binding reaches
// only the export table.
struct ControllerCalls {
    decltype(&Pelmora_GetRcdTotalNum) total = nullptr;
    decltype(&Pelmora_GetRcdByIndex) by_index = nullptr;
    decltype(&Pelmora_GetRecentRcd) recent = nullptr;
    decltype(&Pelmora_DelRcdByIndex) delete_index = nullptr;
    decltype(&Pelmora_DelAllRcd) delete_all = nullptr;
    decltype(&Pelmora_AddList) add_list = nullptr;
    decltype(&Pelmora_ClearUpList) clear_list = nullptr;
    decltype(&Pelmora_SetTime) set_time = nullptr;
    decltype(&Pelmora_DelAllFlash) erase_flash = nullptr;
    decltype(&Pelmora_SysDeInit) deinit = nullptr;

    decltype(&ventrix::Cmd4B) cmd_4b = nullptr;
    decltype(&ventrix::Cmd34) cmd_34 = nullptr;
    decltype(&ventrix::Cmd48) cmd_48 = nullptr;
    decltype(&ventrix::Cmd44) cmd_44 = nullptr;
    decltype(&ventrix::CmdSetRate) set_rate = nullptr;
    decltype(&ventrix::CmdDelList) delete_list = nullptr;
    decltype(&ventrix::CmdF1) cmd_f1 = nullptr;
    decltype(&ventrix::Cmd35) cmd_35 = nullptr;
    decltype(&ventrix::CmdSetDate) set_date = nullptr;
    decltype(&ventrix::Cmd47) cmd_47 = nullptr;
    decltype(&ventrix::Cmd53) cmd_53 = nullptr;
    decltype(&ventrix::Cmd56) cmd_56 = nullptr;
    decltype(&ventrix::Cmd57) cmd_57 = nullptr;
    decltype(&ventrix::CmdE8) cmd_e8 = nullptr;
    decltype(&ventrix::CmdF7) cmd_f7 = nullptr;
    decltype(&ventrix::CmdE0) cmd_e0 = nullptr;
};

// The ten exports, looked up by the names their rows give them: lookup(name) returns the
// address (dlsym, GetProcAddress) or null. False when one is missing.
template <typename Lookup>
bool resolve_exports(Lookup lookup, ControllerCalls& c) {
    bool all = true;
    const auto one = [&](ventrix::CommandId id, auto& fn) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            lookup(ventrix::command_row(id).name));
        all = all && fn != nullptr;
    };
    using ventrix::CommandId;
    one(CommandId::GetRcdTotalNum, c.total);
    one(CommandId::GetRcdByIndex, c.by_index);
    one(CommandId::GetRecentRcd, c.recent);
    one(CommandId::DelRcdByIndex, c.delete_index);
    one(CommandId::DelAllRcd, c.delete_all);
    one(CommandId::AddList, c.add_list);
    one(CommandId::ClearUpList, c.clear_list);
    one(CommandId::SetTime, c.set_time);
    one(CommandId::DelAllFlash, c.erase_flash);
    one(CommandId::SysDeInit, c.deinit);
    return all;
}

// The library's own functions, for a program that links the static core.
inline ControllerCalls linked_calls() {
    using namespace ventrix;
    return {.total = Pelmora_GetRcdTotalNum,
            .by_index = Pelmora_GetRcdByIndex,
            .recent = Pelmora_GetRecentRcd,
            .delete_index = Pelmora_DelRcdByIndex,
            .delete_all = Pelmora_DelAllRcd,
            .add_list = Pelmora_AddList,
            .clear_list = Pelmora_ClearUpList,
            .set_time = Pelmora_SetTime,
            .erase_flash = Pelmora_DelAllFlash,
            .deinit = Pelmora_SysDeInit,
            .cmd_4b = Cmd4B,
            .cmd_34 = Cmd34,
            .cmd_48 = Cmd48,
            .cmd_44 = Cmd44,
            .set_rate = CmdSetRate,
            .delete_list = CmdDelList,
            .cmd_f1 = CmdF1,
            .cmd_35 = Cmd35,
            .set_date = CmdSetDate,
            .cmd_47 = Cmd47,
            .cmd_53 = Cmd53,
            .cmd_56 = Cmd56,
            .cmd_57 = Cmd57,
            .cmd_e8 = CmdE8,
            .cmd_f7 = CmdF7,
            .cmd_e0 = CmdE0};
}

// What a call did to the port, as far as the binding can watch it.
enum class PortUse {
    Unwatched,        // the binding cannot see opens and closes (natively, or a mapped port)
    Untouched,        // nothing was opened
    OpenedAndClosed,  // the port was opened once, as the library must open it, and closed
    FailedToOpen,     // one open of the port failed, and nothing was closed
    Other,            // anything else: opened twice, left open, a close of a failed open
};

// One call as the simulator and the binding saw it.
struct ControllerExchange {
    int result = -1;
    std::vector<Bytes> requests;
    std::vector<Bytes> replies;
    std::vector<platform::MessageId> messages;  // shown during the call, oldest first
    PortUse port = PortUse::Unwatched;
    std::string device;  // the name the port was opened by, where the binding watches opens
    std::chrono::milliseconds elapsed{0};
};

// What a call is expected to put on the line, so the binding knows what to wait for in the
// simulator's log: a request and, when the call succeeds, its reply; a request only (a
// write-only command); or nothing (a call refused before the port).
enum class OnTheLine { Exchange, RequestOnly, Nothing };

class ControllerBinding {
  public:
    ControllerBinding() = default;
    ControllerBinding(const ControllerBinding&) = delete;
    ControllerBinding& operator=(const ControllerBinding&) = delete;
    virtual ~ControllerBinding() = default;

    // Runs call(port()) and reports what it did.
    virtual ControllerExchange run(const std::function<int(int port)>& call,
                                   OnTheLine expected = OnTheLine::Exchange) = 0;
    // Steers the simulator: fault F, fault-once F, clear, reset, records N.
    virtual bool control(std::string_view line) = 0;
    // The COM number the simulator answers on.
    virtual int port() const = 0;

    ControllerCalls calls{};
};

// The records the simulator holds when a binding is made.
inline constexpr std::size_t kSeededRecords = 7;
// The simulator's address.
inline constexpr int kAddress = 1;

// The library under test over a simulator reset and seeded with kSeededRecords records;
// nullptr after a test failure saying why when it cannot be had.
std::unique_ptr<ControllerBinding> make_controller_binding();
// Whether this program's binding reaches the internal commands.
bool binding_has_internal_commands();

// The read budget the shipped libraries keep: the bindings of the .so and of the DLLs say so,
// and their silent scenarios prove it.
inline constexpr std::chrono::milliseconds kShippedReadBudget{2000};
// How long the library this program's binding reaches waits for a reply: kShippedReadBudget,
// or the static core's short budget where the core is linked in. Scenarios that need a late
// reply or a time-out take their times from it.
std::chrono::milliseconds binding_read_budget();

}  // namespace controller_test

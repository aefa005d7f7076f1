// What the controller's scenarios run against: the library's calls as one function table, the
// simulated controller behind the port, and what one call did there (its result, the frames on
// the line, the messages shown, what happened to the port). Each test program supplies
// make_controller_binding(): the static core natively and under Wine, the shared library, or
// the shipped DLL under Wine, so one set of scenarios proves all of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "controller/command_call.h"
#include "controller/command_table.h"
#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/support/bytes.h"

namespace controller_test {

using test_support::Bytes;
using C = ventrix::CommandId;

// The library's calls as pointers, one for each row of the command table, typed as the row's
// call shape says (controller/command_call.h): calls.call<CommandId::Cmd4B>(port, addr, value).
// The internal commands are null where the binding reaches only the export table.
class ControllerCalls {
  public:
    template <ventrix::CommandId Id>
    ventrix::CallPtr<Id>& of() {
        return std::get<static_cast<std::size_t>(Id)>(fns_);
    }
    template <ventrix::CommandId Id>
    ventrix::CallPtr<Id> of() const {
        return std::get<static_cast<std::size_t>(Id)>(fns_);
    }
    template <ventrix::CommandId Id, typename... Args>
    int call(Args... args) const {
        return of<Id>()(args...);
    }

  private:
    template <typename Seq>
    struct Pointers;
    template <std::size_t... I>
    struct Pointers<std::index_sequence<I...>> {
        using type = std::tuple<ventrix::CallPtr<static_cast<ventrix::CommandId>(I)>...>;
    };
    typename Pointers<std::make_index_sequence<ventrix::kCommandCount>>::type fns_{};
};

// The exports, looked up by the names their rows give them: lookup(name) returns the address
// (dlsym, GetProcAddress) or null. False when one is missing.
template <typename Lookup>
bool resolve_exports(Lookup lookup, ControllerCalls& c) {
    bool all = true;
    ventrix::for_each_command([&]<ventrix::CommandId Id>() {
        if constexpr (ventrix::command_row(Id).exported) {
            c.of<Id>() =
                reinterpret_cast<ventrix::CallPtr<Id>>(lookup(ventrix::command_row(Id).name));
            all = all && c.of<Id>() != nullptr;
        }
    });
    return all;
}

namespace linked {

// An export of the linked static core by its name in controller/ventrix_exports.txt: the row of
// that name must be exported and give the function its type.
template <std::size_t Index>
void* address(ventrix::CallPtr<static_cast<ventrix::CommandId>(Index)> fn) {
    static_assert(Index < ventrix::kCommandCount && ventrix::kCommands[Index].exported,
                  "an export without an exported row of its name");
    return reinterpret_cast<void*>(fn);
}

struct Export {
    const char* name;
    void* fn;
};

// Only a program that calls this links the exports; the DLL's binding never does.
inline void* lookup(const char* name) {
#define VENTRIX_EXPORT(fn) {#fn, address<ventrix::command_index_named(#fn)>(&(fn))},
    static const Export kExports[] = {
#include "controller/ventrix_export_names.inc"
    };
#undef VENTRIX_EXPORT
    for (const Export& e : kExports) {
        if (std::string_view(e.name) == name) {
            return e.fn;
        }
    }
    return nullptr;
}

}  // namespace linked

// The library's own functions, for a program that links the static core: the exports by name,
// the internal commands from their rows.
inline ControllerCalls linked_calls() {
    ControllerCalls c;
    if (!resolve_exports(linked::lookup, c)) {
        std::fputs("an exported row has no line in controller/ventrix_exports.txt\n", stderr);
        std::abort();
    }
    ventrix::for_each_command([&]<ventrix::CommandId Id>() {
        if constexpr (!ventrix::command_row(Id).exported) {
            c.of<Id>() = ventrix::internal_command<Id>;
        }
    });
    return c;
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

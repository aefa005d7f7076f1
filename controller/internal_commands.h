// The controller commands the library carries but does not export, one function for each row
// that is not exported, made from the row: internal_command<CommandId::Cmd4B>(port, addr, value).
// Each takes its arguments as command_call.h says and returns 1 when the exchange succeeded,
// else 0, as the exports do; the write-only command takes no address and sends to 0x00 without
// reading a reply. Where a command refuses an argument, it shows its message and sends nothing.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "controller/command_call.h"
#include "controller/command_table.h"

namespace ventrix {

// One argument of a call, as its place in the row's call shape says what it is.
struct CallArg {
    int number = 0;
    const unsigned char* bytes = nullptr;
    void* out = nullptr;

    // Implicit, so a call's arguments become CallArgs as they stand.
    CallArg(int n) : number(n) {}                  // NOLINT(google-explicit-constructor)
    CallArg(const unsigned char* b) : bytes(b) {}  // NOLINT(google-explicit-constructor)
    CallArg(unsigned char* o) : out(o) {}          // NOLINT(google-explicit-constructor)
    CallArg(unsigned int* o) : out(o) {}           // NOLINT(google-explicit-constructor)
};

// Runs the internal command id with its arguments in the order of its call shape.
int run_internal(CommandId id, std::span<const CallArg> args);

namespace detail {
template <CommandId Id, typename Seq>
struct InternalCall;
template <CommandId Id, std::size_t... I>
struct InternalCall<Id, std::index_sequence<I...>> {
    static int run(ParamAt<Id, I>... args) {
        const CallArg packed[] = {CallArg(args)...};
        return run_internal(Id, packed);
    }
};
}  // namespace detail

// A reply read as numbers is for an export (the counters); an internal command hands on bytes.
template <CommandId Id>
requires(!command_row(Id).exported &&
         command_row(Id).out.numbers == nullptr) inline constexpr CallPtr<Id> internal_command =
    &detail::InternalCall<Id, std::make_index_sequence<kCallShape<Id>.count>>::run;

}  // namespace ventrix

// Every function of the controller library, exported or internal, called with ordinary
// arguments and the caller's output (if any) in out. Made from the command table: a row's call
// shape says what each argument is, and the linked static core gives the function.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "controller/command_call.h"
#include "controller/command_table.h"
#include "tests/support/controller_binding.h"

namespace reliability {

// What a caller of the command receives, from its row: the reply slice, or the numbers read
// in it, each an unsigned int.
constexpr std::size_t caller_out_size(ventrix::CommandId id) {
    const ventrix::ReplySlice& out = ventrix::command_row(id).out;
    const ventrix::CallShape shape = ventrix::call_shape(ventrix::command_row(id));
    const auto numbers = std::count(shape.params.begin(), shape.params.begin() + shape.count,
                                    ventrix::Param::OutNumber);
    return out.numbers == nullptr ? out.length
                                  : static_cast<std::size_t>(numbers) * sizeof(unsigned int);
}

// One per row of the command table, in its order; name and output size are the row's.
struct AnyFunction {
    ventrix::CommandId id;
    int (*call)(int port, std::uint8_t* out);
    const char* name = ventrix::command_row(id).name;
    std::size_t out_size = caller_out_size(id);
};

using AllFunctions = std::array<AnyFunction, ventrix::kCommandCount>;

namespace any_calls {

// Entries and time bytes long enough for any field, and two entries of a list.
inline const unsigned char kBytes[ventrix::kPayloadBufferSize] = {26, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr int kEntryCount = 2;
// A number every field takes: a rate, a flag, a mode, an index of a seeded record, a date part.
inline constexpr int kNumber = 1;

inline const controller_test::ControllerCalls& linked() {
    static const controller_test::ControllerCalls calls = controller_test::linked_calls();
    return calls;
}

// The ordinary value of argument I of the command's call.
template <ventrix::CommandId Id, std::size_t I>
ventrix::ParamAt<Id, I> argument(int port, std::uint8_t* out) {
    using ventrix::Param;
    constexpr ventrix::CallShape shape = ventrix::kCallShape<Id>;
    constexpr Param p = shape.params[I];
    if constexpr (p == Param::Port) {
        return port;
    } else if constexpr (p == Param::FieldBytes || p == Param::Entries) {
        return kBytes;
    } else if constexpr (p == Param::EntryCount) {
        return kEntryCount;
    } else if constexpr (p == Param::OutBytes) {
        return out;
    } else if constexpr (p == Param::OutNumber) {
        return reinterpret_cast<unsigned int*>(out) + shape.field[I];
    } else {
        return kNumber;  // the address, or a field's number
    }
}

template <ventrix::CommandId Id, std::size_t... I>
int call(int port, std::uint8_t* out, std::index_sequence<I...>) {
    return linked().of<Id>()(argument<Id, I>(port, out)...);
}

template <ventrix::CommandId Id>
int call(int port, std::uint8_t* out) {
    return call<Id>(port, out, std::make_index_sequence<ventrix::kCallShape<Id>.count>{});
}

template <std::size_t... I>
constexpr AllFunctions all(std::index_sequence<I...>) {
    return {{{static_cast<ventrix::CommandId>(I), &call<static_cast<ventrix::CommandId>(I)>}...}};
}

}  // namespace any_calls

inline const AllFunctions& every_function() {
    static constexpr AllFunctions kAll =
        any_calls::all(std::make_index_sequence<ventrix::kCommandCount>{});
    return kAll;
}

}  // namespace reliability

// How a command is called, worked out from its row: the port, the controller's address (not for
// a write-only command, which always goes to address 0x00), one argument per request field (a
// number, or the bytes of a Bytes field), the entries and their count for a list, and where the
// reply slice goes (its bytes, or one unsigned int per number read in it). The exports are
// declared this way in ventrix.h; the internal commands, the tests' function table and the
// reliability tests' calls are all made from it. Pure: types and constants only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "controller/command_table.h"

namespace ventrix {

// What one argument of a command's call stands for.
enum class Param : std::uint8_t {
    Port,
    Address,
    Number,      // a request field's value (its source cuts and checks it)
    FieldBytes,  // a Bytes field's bytes, as they are
    Entries,     // a list's entries, kListEntrySize bytes each
    EntryCount,
    OutBytes,   // the reply slice's bytes
    OutNumber,  // one number read in the reply slice
};

inline constexpr std::size_t kMaxParams = 2 + kMaxFields + 2 + kMaxFields;

struct CallShape {
    std::array<Param, kMaxParams> params{};
    std::array<std::uint8_t, kMaxParams> field{};  // the request field or reply number it is
    std::size_t count = 0;

    constexpr void add(Param p, std::size_t index = 0) {
        field[count] = static_cast<std::uint8_t>(index);
        params[count++] = p;
    }
};

constexpr CallShape call_shape(const CommandRow& row) {
    CallShape s;
    s.add(Param::Port);
    if (!row.write_only) {
        s.add(Param::Address);
    }
    for (std::size_t i = 0; i < kMaxFields && row.request->fields[i].name != nullptr; ++i) {
        s.add(
            row.request->fields[i].source == FieldSource::Bytes ? Param::FieldBytes : Param::Number,
            i);
    }
    if (row.request->entries) {
        s.add(Param::Entries);
        s.add(Param::EntryCount);
    }
    if (row.out.numbers != nullptr) {
        for (std::size_t i = 0; i < kMaxFields && (*row.out.numbers)[i].name != nullptr; ++i) {
            s.add(Param::OutNumber, i);
        }
    } else if (row.out.length > 0) {
        s.add(Param::OutBytes);
    }
    return s;
}

template <CommandId Id>
inline constexpr CallShape kCallShape = call_shape(command_row(Id));

// The C type of each kind of argument.
template <Param P>
struct ParamType {
    using type = int;
};
template <>
struct ParamType<Param::FieldBytes> {
    using type = const unsigned char*;
};
template <>
struct ParamType<Param::Entries> {
    using type = const unsigned char*;
};
template <>
struct ParamType<Param::OutBytes> {
    using type = unsigned char*;
};
template <>
struct ParamType<Param::OutNumber> {
    using type = unsigned int*;
};

template <CommandId Id, std::size_t I>
using ParamAt = typename ParamType<kCallShape<Id>.params[I]>::type;

namespace detail {
template <CommandId Id, bool Exported, typename Seq>
struct CallPointer;
template <CommandId Id, std::size_t... I>
struct CallPointer<Id, true, std::index_sequence<I...>> {
    using type = int(VENTRIX_CALL*)(ParamAt<Id, I>...);
};
template <CommandId Id, std::size_t... I>
struct CallPointer<Id, false, std::index_sequence<I...>> {
    using type = int (*)(ParamAt<Id, I>...);
};
}  // namespace detail

// The command's function as a pointer: an export in the exports' calling convention.
template <CommandId Id>
using CallPtr = typename detail::CallPointer<Id, command_row(Id).exported,
                                             std::make_index_sequence<kCallShape<Id>.count>>::type;

// Runs f.template operator()<Id>() for every command, in id order.
template <typename F>
constexpr void for_each_command(F&& f) {
    [&f]<std::size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<static_cast<CommandId>(I)>(), ...);
    }
    (std::make_index_sequence<kCommandCount>{});
}

// The command whose row has this name; kCommandCount for none.
constexpr std::size_t command_index_named(std::string_view name) {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (name == kCommands[i].name) {
            return i;
        }
    }
    return kCommandCount;
}

}  // namespace ventrix

// One command of the controller for each reply length the command set uses (1, 2, 8, 11, 19
// and 22 payload bytes), each called with every_function()'s ordinary arguments, with what the
// caller must receive worked out from the reply payload by the test itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "controller/command_table.h"
#include "controller/ventrix.h"
#include "tests/reliability/every_function.h"
#include "tests/support/bytes.h"

namespace reliability {

using test_support::Bytes;

using Payload = std::span<const std::uint8_t>;

// The call is every_function()'s, and name, code and reply_length the command's row's;
// expected works the caller's output out of the reply payload apart from the table.
struct ReplyCommand {
    ventrix::CommandId id;
    Bytes (*expected)(Payload reply_payload);
    int (*call)(int port, std::uint8_t* out) = every_function()[static_cast<std::size_t>(id)].call;
    std::size_t out_size = caller_out_size(id);  // bytes of the caller's output
    const char* name = ventrix::command_row(id).name;
    std::uint8_t code = ventrix::command_row(id).code;
    std::uint8_t reply_length = ventrix::command_row(id).reply_length;
};

inline constexpr int kAddress = any_calls::kNumber;
// The record every_function() asks 0x32 for.
inline constexpr int kRecordIndex = any_calls::kNumber;

namespace calls {

inline Bytes nothing(Payload) {
    return {};
}
inline Bytes bytes_1_to_7(Payload p) {
    return Bytes(p.begin() + 1, p.begin() + 8);
}
inline std::uint32_t big_endian(Payload p) {
    std::uint32_t v = 0;
    for (std::uint8_t b : p) {
        v = v << 8 | b;
    }
    return v;
}
inline Bytes counters(Payload p) {
    const unsigned int v[3] = {big_endian(p.subspan(1, 2)), big_endian(p.subspan(3, 4)),
                               big_endian(p.subspan(7, 4))};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(v);
    return Bytes(bytes, bytes + sizeof v);
}
inline Bytes record(Payload p) {
    return Bytes(p.begin() + 4, p.begin() + 18);
}
inline Bytes all_22(Payload p) {
    return Bytes(p.begin(), p.begin() + 22);
}

}  // namespace calls

inline const std::array<ReplyCommand, 6>& reply_commands() {
    static const std::array<ReplyCommand, 6> rows{{
        {ventrix::CommandId::DelAllRcd, calls::nothing},
        {ventrix::CommandId::Cmd48, calls::nothing},
        {ventrix::CommandId::Cmd34, calls::bytes_1_to_7},
        {ventrix::CommandId::GetRcdTotalNum, calls::counters},
        {ventrix::CommandId::GetRcdByIndex, calls::record},
        {ventrix::CommandId::Cmd35, calls::all_22},
    }};
    return rows;
}

}  // namespace reliability

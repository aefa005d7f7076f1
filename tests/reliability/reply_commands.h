// One command of the controller for each reply length the command set uses (1, 2, 8, 11, 19
// and 22 payload bytes), each called the way a host calls it, with what the caller must
// receive worked out from the reply payload by the test itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "controller/command_table.h"
#include "controller/internal_commands.h"
#include "controller/ventrix.h"
#include "tests/reliability/every_function.h"
#include "tests/reliability/support.h"

namespace reliability {

using Payload = std::span<const std::uint8_t>;

// name, code and reply_length are the command's row's; expected works the caller's output out
// of the reply payload apart from the table.
struct ReplyCommand {
    ventrix::CommandId id;
    int (*call)(int port, std::uint8_t* out);
    Bytes (*expected)(Payload reply_payload);
    std::size_t out_size = caller_out_size(id);  // bytes of the caller's output
    const char* name = ventrix::command_row(id).name;
    std::uint8_t code = ventrix::command_row(id).code;
    std::uint8_t reply_length = ventrix::command_row(id).reply_length;
};

inline constexpr int kAddress = 1;
inline constexpr int kRecordIndex = 2;

namespace calls {

inline int del_all_rcd(int port, std::uint8_t*) {
    return Pelmora_DelAllRcd(port, kAddress);
}
inline int cmd48(int port, std::uint8_t*) {
    return ventrix::Cmd48(port, kAddress, 1);
}
inline int cmd34(int port, std::uint8_t* out) {
    return ventrix::Cmd34(port, kAddress, out);
}
// The three counters side by side in the caller's (aligned) buffer.
inline int get_rcd_total_num(int port, std::uint8_t* out) {
    auto* v = reinterpret_cast<unsigned int*>(out);
    return Pelmora_GetRcdTotalNum(port, kAddress, v, v + 1, v + 2);
}
inline int get_rcd_by_index(int port, std::uint8_t* out) {
    return Pelmora_GetRcdByIndex(port, kAddress, kRecordIndex, out);
}
inline int cmd35(int port, std::uint8_t* out) {
    return ventrix::Cmd35(port, kAddress, out);
}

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
        {ventrix::CommandId::DelAllRcd, calls::del_all_rcd, calls::nothing},
        {ventrix::CommandId::Cmd48, calls::cmd48, calls::nothing},
        {ventrix::CommandId::Cmd34, calls::cmd34, calls::bytes_1_to_7},
        {ventrix::CommandId::GetRcdTotalNum, calls::get_rcd_total_num, calls::counters},
        {ventrix::CommandId::GetRcdByIndex, calls::get_rcd_by_index, calls::record},
        {ventrix::CommandId::Cmd35, calls::cmd35, calls::all_22},
    }};
    return rows;
}

}  // namespace reliability

// Every function of the controller library, exported or internal, called with ordinary
// arguments and the caller's output (if any) in out.
#pragma once

#include <array>
#include <cstdint>

#include "controller/command_table.h"
#include "controller/internal_commands.h"
#include "controller/ventrix.h"

namespace reliability {

// What a caller of the command receives, from its row: the reply slice, or the numbers read
// in it, each an unsigned int.
constexpr std::size_t caller_out_size(ventrix::CommandId id) {
    const ventrix::ReplySlice& out = ventrix::command_row(id).out;
    if (out.numbers == nullptr) {
        return out.length;
    }
    std::size_t numbers = 0;
    for (const ventrix::PayloadField& f : *out.numbers) {
        numbers += f.name != nullptr ? 1 : 0;
    }
    return numbers * sizeof(unsigned int);
}

// One per row of the command table, in its order; name and output size are the row's.
struct AnyFunction {
    ventrix::CommandId id;
    int (*call)(int port, std::uint8_t* out);
    const char* name = ventrix::command_row(id).name;
    std::size_t out_size = caller_out_size(id);
};

using AllFunctions = std::array<AnyFunction, ventrix::kCommandCount>;

// A command without its function here leaves a row whose id does not match its place.
constexpr bool one_per_command(const AllFunctions& all) {
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (static_cast<std::size_t>(all[i].id) != i || all[i].call == nullptr) {
            return false;
        }
    }
    return true;
}

namespace any_calls {
inline const unsigned char kEntries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
inline const unsigned char kTime[7] = {26, 1, 2, 3, 4, 5, 6};
}  // namespace any_calls

inline const AllFunctions& every_function() {
    using namespace ventrix;
    using any_calls::kEntries;
    using any_calls::kTime;
    using U = std::uint8_t*;
    using C = CommandId;
    static constexpr AllFunctions all{{
        {C::GetRcdTotalNum,
         [](int p, U o) {
             auto* v = reinterpret_cast<unsigned int*>(o);
             return Pelmora_GetRcdTotalNum(p, 1, v, v + 1, v + 2);
         }},
        {C::GetRcdByIndex, [](int p, U o) { return Pelmora_GetRcdByIndex(p, 1, 0, o); }},
        {C::GetRecentRcd, [](int p, U o) { return Pelmora_GetRecentRcd(p, 1, o); }},
        {C::DelRcdByIndex, [](int p, U) { return Pelmora_DelRcdByIndex(p, 1, 0); }},
        {C::DelAllRcd, [](int p, U) { return Pelmora_DelAllRcd(p, 1); }},
        {C::AddList, [](int p, U) { return Pelmora_AddList(p, 1, kEntries, 2); }},
        {C::ClearUpList, [](int p, U) { return Pelmora_ClearUpList(p, 1); }},
        {C::SetTime, [](int p, U) { return Pelmora_SetTime(p, 1, kTime); }},
        {C::DelAllFlash, [](int p, U) { return Pelmora_DelAllFlash(p, 1); }},
        {C::SysDeInit, [](int p, U) { return Pelmora_SysDeInit(p, 1); }},
        {C::Cmd4B, [](int p, U) { return Cmd4B(p, 1, 7); }},
        {C::Cmd34, [](int p, U o) { return Cmd34(p, 1, o); }},
        {C::Cmd48, [](int p, U) { return Cmd48(p, 1, 1); }},
        {C::Cmd44, [](int p, U) { return Cmd44(p, 1, 1); }},
        {C::CmdSetRate, [](int p, U) { return CmdSetRate(p, 1, 5); }},
        {C::CmdDelList, [](int p, U) { return CmdDelList(p, 1, kEntries, 2); }},
        {C::CmdF1, [](int p, U) { return CmdF1(p, 1); }},
        {C::Cmd35, [](int p, U o) { return Cmd35(p, 1, o); }},
        {C::CmdSetDate, [](int p, U) { return CmdSetDate(p, 1, 26, 12, 22); }},
        {C::Cmd47, [](int p, U) { return Cmd47(p, 1, 0x1234); }},
        {C::Cmd53, [](int p, U) { return Cmd53(p, 1, 1); }},
        {C::Cmd56, [](int p, U) { return Cmd56(p, 1, 9); }},
        {C::Cmd57, [](int p, U) { return Cmd57(p, 1, 9); }},
        {C::CmdE8, [](int p, U) { return CmdE8(p, 1, 2); }},
        {C::CmdF7, [](int p, U) { return CmdF7(p, 1); }},
        {C::CmdE0, [](int p, U) { return CmdE0(p, 1); }},
    }};
    static_assert(one_per_command(all), "every_function() needs one entry per command, in order");
    return all;
}

}  // namespace reliability

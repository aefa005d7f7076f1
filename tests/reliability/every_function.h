// Every function of the controller library, exported or internal, called with ordinary
// arguments and the caller's output (if any) in out.
#pragma once

#include <array>
#include <cstdint>

#include "controller/internal_commands.h"
#include "controller/ventrix.h"

namespace reliability {

struct AnyFunction {
    const char* name;
    std::size_t out_size;
    int (*call)(int port, std::uint8_t* out);
};

namespace any_calls {
inline const unsigned char kEntries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
inline const unsigned char kTime[7] = {26, 1, 2, 3, 4, 5, 6};
}  // namespace any_calls

inline const std::array<AnyFunction, 26>& every_function() {
    using namespace ventrix;
    using any_calls::kEntries;
    using any_calls::kTime;
    using U = std::uint8_t*;
    static const std::array<AnyFunction, 26> all{{
        {"GetRcdTotalNum", 12,
         [](int p, U o) {
             auto* v = reinterpret_cast<unsigned int*>(o);
             return Pelmora_GetRcdTotalNum(p, 1, v, v + 1, v + 2);
         }},
        {"GetRcdByIndex", 14, [](int p, U o) { return Pelmora_GetRcdByIndex(p, 1, 0, o); }},
        {"GetRecentRcd", 14, [](int p, U o) { return Pelmora_GetRecentRcd(p, 1, o); }},
        {"DelRcdByIndex", 0, [](int p, U) { return Pelmora_DelRcdByIndex(p, 1, 0); }},
        {"DelAllRcd", 0, [](int p, U) { return Pelmora_DelAllRcd(p, 1); }},
        {"AddList", 0, [](int p, U) { return Pelmora_AddList(p, 1, kEntries, 2); }},
        {"ClearUpList", 0, [](int p, U) { return Pelmora_ClearUpList(p, 1); }},
        {"SetTime", 0, [](int p, U) { return Pelmora_SetTime(p, 1, kTime); }},
        {"DelAllFlash", 0, [](int p, U) { return Pelmora_DelAllFlash(p, 1); }},
        {"SysDeInit", 0, [](int p, U) { return Pelmora_SysDeInit(p, 1); }},
        {"Cmd4B", 0, [](int p, U) { return Cmd4B(p, 1, 7); }},
        {"Cmd34", 7, [](int p, U o) { return Cmd34(p, 1, o); }},
        {"Cmd48", 0, [](int p, U) { return Cmd48(p, 1, 1); }},
        {"Cmd44", 0, [](int p, U) { return Cmd44(p, 1, 1); }},
        {"CmdSetRate", 0, [](int p, U) { return CmdSetRate(p, 1, 5); }},
        {"CmdDelList", 0, [](int p, U) { return CmdDelList(p, 1, kEntries, 2); }},
        {"CmdF1", 0, [](int p, U) { return CmdF1(p, 1); }},
        {"Cmd35", 22, [](int p, U o) { return Cmd35(p, 1, o); }},
        {"CmdSetDate", 0, [](int p, U) { return CmdSetDate(p, 1, 26, 12, 22); }},
        {"Cmd47", 0, [](int p, U) { return Cmd47(p, 1, 0x1234); }},
        {"Cmd53", 0, [](int p, U) { return Cmd53(p, 1, 1); }},
        {"Cmd56", 0, [](int p, U) { return Cmd56(p, 1, 9); }},
        {"Cmd57", 0, [](int p, U) { return Cmd57(p, 1, 9); }},
        {"CmdE8", 0, [](int p, U) { return CmdE8(p, 1, 2); }},
        {"CmdF7", 0, [](int p, U) { return CmdF7(p, 1); }},
        {"CmdE0", 0, [](int p, U) { return CmdE0(p, 1); }},
    }};
    return all;
}

}  // namespace reliability

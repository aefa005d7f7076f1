#include "controller/command_table.h"

#include <algorithm>
#include <array>

namespace ventrix {
namespace {

using S = PayloadShape;
using C = CommandId;

// Ordered as CommandId.
constexpr std::array<CommandSpec, kCommandCount> kCommands{{
    // id                name                     code  shape           reply out   len exported
    // write_only
    {C::GetRcdTotalNum, "Pelmora_GetRcdTotalNum", 0x36, S::Empty, 11, 0, 11, true, false},
    {C::GetRcdByIndex, "Pelmora_GetRcdByIndex", 0x32, S::Word, 19, 4, kRecordSize, true, false},
    {C::GetRecentRcd, "Pelmora_GetRecentRcd", 0x33, S::Empty, 19, 4, kRecordSize, true, false},
    {C::DelRcdByIndex, "Pelmora_DelRcdByIndex", 0x4A, S::IndexDelete, 1, 0, 0, true, false},
    {C::DelAllRcd, "Pelmora_DelAllRcd", 0x38, S::ThreeZeros, 1, 0, 0, true, false},
    {C::AddList, "Pelmora_AddList", 0x51, S::Entries, 1, 0, 0, true, false},
    {C::ClearUpList, "Pelmora_ClearUpList", 0x54, S::ThreeZeros, 1, 0, 0, true, false},
    {C::SetTime, "Pelmora_SetTime", 0x43, S::Time, 1, 0, 0, true, false},
    {C::DelAllFlash, "Pelmora_DelAllFlash", 0x49, S::ThreeZeros, 1, 0, 0, true, false},
    {C::SysDeInit, "Pelmora_SysDeInit", 0xF2, S::ThreeZeros, 1, 0, 0, true, false},
    {C::Cmd4B, "Cmd4B", 0x4B, S::Byte, 1, 0, 0, false, false},
    {C::Cmd34, "Cmd34", 0x34, S::Empty, 8, 1, 7, false, false},
    {C::Cmd48, "Cmd48", 0x48, S::Flag32, 2, 0, 0, false, false},
    {C::Cmd44, "Cmd44", 0x44, S::Flag8, 1, 0, 0, false, false},
    {C::CmdSetRate, "CmdSetRate", 0x4C, S::Byte, 1, 0, 0, false, false},
    {C::CmdDelList, "CmdDelList", 0x52, S::Entries, 1, 0, 0, false, false},
    {C::CmdF1, "CmdF1", 0xF1, S::Empty, 1, 0, 0, false, false},
    {C::Cmd35, "Cmd35", 0x35, S::Empty, 22, 0, 22, false, false},
    {C::CmdSetDate, "CmdSetDate", 0x46, S::Date, 1, 0, 0, false, false},
    {C::Cmd47, "Cmd47", 0x47, S::Word, 1, 0, 0, false, false},
    {C::Cmd53, "Cmd53", 0x53, S::Flag8, 1, 0, 0, false, false},
    {C::Cmd56, "Cmd56", 0x56, S::Byte, 1, 0, 0, false, false},
    {C::Cmd57, "Cmd57", 0x57, S::Byte, 1, 0, 0, false, false},
    {C::CmdE8, "CmdE8", 0xE8, S::Mode, 1, 0, 0, false, false},
    {C::CmdF7, "CmdF7", 0xF7, S::OneZero, 1, 0, 0, false, false},
    {C::CmdE0, "CmdE0", 0xE0, S::Flag8, 0, 0, 0, false, true},
}};

constexpr bool in_id_order() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (static_cast<std::size_t>(kCommands[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(in_id_order(), "command_spec() finds a row by its position");

std::uint8_t low8(std::uint32_t v) {
    return static_cast<std::uint8_t>(v & 0xFFU);
}

std::size_t build_entries(const CommandArgs& args, std::uint8_t* out) {
    const std::uint8_t count = low8(args.value);
    for (std::size_t i = 0; i < count; ++i) {
        out[5 * i] = static_cast<std::uint8_t>(i + 1);
        std::copy_n(args.bytes + kListEntrySize * i, kListEntrySize, out + 5 * i + 1);
    }
    return std::size_t{5} * count;
}

}  // namespace

std::span<const CommandSpec> all_commands() {
    return kCommands;
}

const CommandSpec& command_spec(CommandId id) {
    return kCommands.at(static_cast<std::size_t>(id));
}

const CommandSpec* find_command(std::uint8_t code) {
    const auto* it = std::find_if(kCommands.begin(), kCommands.end(),
                                  [code](const CommandSpec& c) { return c.code == code; });
    return it == kCommands.end() ? nullptr : &*it;
}

std::size_t build_payload(PayloadShape shape, const CommandArgs& args, std::uint8_t* out) {
    const std::uint8_t v = low8(args.value);
    switch (shape) {
        case S::Empty:
            return 0;
        case S::OneZero:
            return 1;
        case S::ThreeZeros:
            return 3;
        case S::Byte:
            out[1] = v;
            return 2;
        case S::Flag8:
            out[1] = v == 1 ? 1 : 0;
            return 2;
        case S::Flag32:
            out[1] = args.value == 1 ? 1 : 0;
            return 2;
        case S::Mode:
            out[1] = (v >= 1 && v <= 3) ? v : 0;
            return 2;
        case S::Word:
        case S::IndexDelete:
            out[1] = low8(args.value >> 8);
            out[2] = v;
            return shape == S::Word ? 3 : 5;
        case S::Date:
            out[1] = args.year;
            out[2] = args.month;
            out[3] = args.day;
            return 4;
        case S::Time:
            std::copy_n(args.bytes, kTimeSize, out + 1);
            return 1 + kTimeSize;
        case S::Entries:
            return build_entries(args, out);
    }
    return 0;
}

}  // namespace ventrix

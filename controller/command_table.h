// The controller's command vocabulary as data: one row per command says its code, how its
// payload is built from the caller's arguments, how long the reply is and which reply bytes
// the caller receives. The exports, the internal commands and the simulator all read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "controller/ventrix.h"

namespace ventrix {

enum class CommandId : std::uint8_t {
    // exported
    GetRcdTotalNum,
    GetRcdByIndex,
    GetRecentRcd,
    DelRcdByIndex,
    DelAllRcd,
    AddList,
    ClearUpList,
    SetTime,
    DelAllFlash,
    SysDeInit,
    // internal
    Cmd4B,
    Cmd34,
    Cmd48,
    Cmd44,
    CmdSetRate,
    CmdDelList,
    CmdF1,
    Cmd35,
    CmdSetDate,
    Cmd47,
    Cmd53,
    Cmd56,
    Cmd57,
    CmdE8,
    CmdF7,
    CmdE0,
};

inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(CommandId::CmdE0) + 1;

enum class PayloadShape : std::uint8_t {
    Empty,        // nothing
    OneZero,      // 00
    ThreeZeros,   // 00 00 00
    Byte,         // 00, low 8 bits of value
    Flag8,        // 00, 01 when the low 8 bits of value are 1, else 00
    Flag32,       // 00, 01 when the whole 32-bit value is 1, else 00
    Mode,         // 00, the low 8 bits of value when they are 1, 2 or 3, else 00
    Word,         // 00, value bits 15-8, value bits 7-0
    IndexDelete,  // 00, value bits 15-8, value bits 7-0, 00, 00
    Date,         // 00, year, month, day
    Time,         // 00, the seven bytes at bytes
    Entries,      // per entry i from 0: i + 1, then the entry's four bytes at bytes + 4i
};

struct CommandSpec {
    CommandId id;
    const char* name;
    std::uint8_t code;
    PayloadShape shape;
    std::uint8_t reply_length;  // payload bytes of the expected reply; 0 for a write-only command
    std::uint8_t out_offset;    // the reply bytes handed to the caller: [out_offset, +out_length)
    std::uint8_t out_length;
    bool exported;
    bool write_only;
};

// Arguments a payload is built from; which ones count depends on the shape.
struct CommandArgs {
    std::uint32_t value = 0;  // index, flag, mode, rate, word, or the entry count
    std::uint8_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    const std::uint8_t* bytes = nullptr;  // time bytes or list entries
};

inline constexpr std::size_t kPayloadBufferSize = 256;
// The sizes the exports' callers see, from the shipped header.
inline constexpr std::uint8_t kMaxListEntries = VENTRIX_MAX_ENTRIES;
inline constexpr std::size_t kListEntrySize = VENTRIX_ENTRY_SIZE;
inline constexpr std::uint8_t kRecordSize = VENTRIX_RECORD_SIZE;
inline constexpr std::size_t kTimeSize = VENTRIX_TIME_SIZE;

std::span<const CommandSpec> all_commands();
const CommandSpec& command_spec(CommandId id);
// The row for a command code, or nullptr for a code the controller does not know.
const CommandSpec* find_command(std::uint8_t code);

// Builds the payload into out (kPayloadBufferSize bytes, zeroed by the caller) and returns
// its length. An entry count takes the low 8 bits of value; callers check the limit first.
std::size_t build_payload(PayloadShape shape, const CommandArgs& args, std::uint8_t* out);

}  // namespace ventrix

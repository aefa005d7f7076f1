// The controller's command vocabulary as data: one row per command says its code, the layout of
// its request payload (how it is built from the caller's arguments and what its fields are
// called), how long the reply is, which reply bytes the caller receives and what they are
// called. Building and decoding are two uses of the same rows: the library builds requests and
// hands out reply slices from them, the simulator reads requests with them and the decoder
// names every field by them. Pure: no I/O.
#pragma once

#include <algorithm>
#include <array>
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

// The sizes the exports' callers see, from the shipped header.
inline constexpr std::uint8_t kMaxListEntries = VENTRIX_MAX_ENTRIES;
inline constexpr std::size_t kListEntrySize = VENTRIX_ENTRY_SIZE;
inline constexpr std::uint8_t kRecordSize = VENTRIX_RECORD_SIZE;
inline constexpr std::size_t kTimeSize = VENTRIX_TIME_SIZE;
// A list entry on the wire: its position counted from 1, then its bytes.
inline constexpr std::size_t kWireEntrySize = 1 + kListEntrySize;

// Where a request field's bytes come from. Numbers go out high byte first over the field's
// width; every byte outside the fields is 00.
enum class FieldSource : std::uint8_t {
    Value,   // the low bits of the value argument
    Flag8,   // 01 when the low 8 bits of the value are 1, else 00
    Flag32,  // 01 when the whole 32-bit value is 1, else 00
    Mode,    // the low 8 bits of the value when they are 1, 2 or 3, else 00
    Year,
    Month,
    Day,
    Bytes,  // width bytes from the bytes argument, as they are
};

// A named run of payload bytes. A field with no name ends a row's list.
struct PayloadField {
    const char* name = nullptr;
    std::uint8_t offset = 0;
    std::uint8_t width = 0;
    FieldSource source = FieldSource::Value;
};

inline constexpr std::size_t kMaxFields = 3;
using PayloadFields = std::array<PayloadField, kMaxFields>;

// A request payload: size bytes holding its fields or, for a list, one numbered entry of
// kWireEntrySize bytes after another (the value argument counts them).
struct PayloadLayout {
    std::uint8_t size = 0;
    PayloadFields fields{};
    bool entries = false;
};

// The reply bytes handed to the caller: [offset, offset + length) of the reply payload, under
// name in a decoded frame; numbers, when set, are what the caller reads in them (offsets in
// the reply payload).
struct ReplySlice {
    std::uint8_t offset = 0;
    std::uint8_t length = 0;
    const char* name = nullptr;
    const PayloadFields* numbers = nullptr;
};

struct CommandRow {
    CommandId id;
    const char* name;
    std::uint8_t code;
    const PayloadLayout* request;
    std::uint8_t reply_length;  // payload bytes of the expected reply; 0 for a write-only command
    ReplySlice out;
    bool exported;
    bool write_only;
    std::uint8_t status_at = 0;  // where the reply payload carries the controller's status
};

// Arguments a payload is built from; which ones count depends on the layout.
struct CommandArgs {
    std::uint32_t value = 0;  // index, flag, mode, rate, word, or the entry count
    std::uint8_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    const std::uint8_t* bytes = nullptr;  // time bytes or list entries
};

inline constexpr std::size_t kPayloadBufferSize = 256;

namespace payload {

using F = FieldSource;

constexpr PayloadLayout zeros(std::uint8_t size) {
    return {size, {}, false};
}
constexpr PayloadLayout one(const char* name, std::uint8_t size, std::uint8_t width,
                            FieldSource source) {
    return {size, {{{name, 1, width, source}}}, false};
}

inline constexpr PayloadLayout kEmpty = zeros(0);
inline constexpr PayloadLayout kOneZero = zeros(1);                   // 00
inline constexpr PayloadLayout kThreeZeros = zeros(3);                // 00 00 00
inline constexpr PayloadLayout kByte = one("value", 2, 1, F::Value);  // 00, value
inline constexpr PayloadLayout kFlag8 = one("flag", 2, 1, F::Flag8);  // 00, flag
inline constexpr PayloadLayout kFlag32 = one("flag", 2, 1, F::Flag32);
inline constexpr PayloadLayout kMode = one("mode", 2, 1, F::Mode);
inline constexpr PayloadLayout kWord = one("value", 3, 2, F::Value);         // 00, hi, lo
inline constexpr PayloadLayout kIndexDelete = one("index", 5, 2, F::Value);  // 00, hi, lo, 00, 00
inline constexpr PayloadLayout kTime = one("time", 1 + kTimeSize, kTimeSize, F::Bytes);
inline constexpr PayloadLayout kDate{
    4, {{{"year", 1, 1, F::Year}, {"month", 2, 1, F::Month}, {"day", 3, 1, F::Day}}}, false};
inline constexpr PayloadLayout kEntries{0, {}, true};

}  // namespace payload

namespace reply {

constexpr ReplySlice none() {
    return {};
}
constexpr ReplySlice bytes(const char* name, std::uint8_t offset, std::uint8_t length) {
    return {offset, length, name, nullptr};
}

// A record reply: 00, the index (2 bytes), the status, the record, an 8-bit sum of the record.
inline constexpr std::uint8_t kRecordStatus = 3;
inline constexpr ReplySlice kRecord = bytes("record", 4, kRecordSize);
inline constexpr std::uint8_t kRecordSum = kRecord.offset + kRecordSize;
// The counters reply, handed over whole: byte 0 unused, then a 16-bit and two 32-bit values.
inline constexpr PayloadFields kCounterNumbers{
    {{"first", 1, 2}, {"second", 3, 4}, {"third", 7, 4}}};
inline constexpr ReplySlice kCounters{0, 11, "counters", &kCounterNumbers};

}  // namespace reply

// Ordered as CommandId; a row appended after the last one counts as soon as it is written.
inline constexpr auto kCommands = std::to_array<CommandRow>({
    // id, name, code, request, reply length, reply slice, exported, write-only[, status at]
    {CommandId::GetRcdTotalNum, "Pelmora_GetRcdTotalNum", 0x36, &payload::kEmpty, 11,
     reply::kCounters, true, false},
    {CommandId::GetRcdByIndex, "Pelmora_GetRcdByIndex", 0x32, &payload::kWord, 19, reply::kRecord,
     true, false, reply::kRecordStatus},
    {CommandId::GetRecentRcd, "Pelmora_GetRecentRcd", 0x33, &payload::kEmpty, 19, reply::kRecord,
     true, false, reply::kRecordStatus},
    {CommandId::DelRcdByIndex, "Pelmora_DelRcdByIndex", 0x4A, &payload::kIndexDelete, 1,
     reply::none(), true, false},
    {CommandId::DelAllRcd, "Pelmora_DelAllRcd", 0x38, &payload::kThreeZeros, 1, reply::none(), true,
     false},
    {CommandId::AddList, "Pelmora_AddList", 0x51, &payload::kEntries, 1, reply::none(), true,
     false},
    {CommandId::ClearUpList, "Pelmora_ClearUpList", 0x54, &payload::kThreeZeros, 1, reply::none(),
     true, false},
    {CommandId::SetTime, "Pelmora_SetTime", 0x43, &payload::kTime, 1, reply::none(), true, false},
    {CommandId::DelAllFlash, "Pelmora_DelAllFlash", 0x49, &payload::kThreeZeros, 1, reply::none(),
     true, false},
    {CommandId::SysDeInit, "Pelmora_SysDeInit", 0xF2, &payload::kThreeZeros, 1, reply::none(), true,
     false},
    {CommandId::Cmd4B, "Cmd4B", 0x4B, &payload::kByte, 1, reply::none(), false, false},
    {CommandId::Cmd34, "Cmd34", 0x34, &payload::kEmpty, 8, reply::bytes("data", 1, 7), false,
     false},
    {CommandId::Cmd48, "Cmd48", 0x48, &payload::kFlag32, 2, reply::none(), false, false},
    {CommandId::Cmd44, "Cmd44", 0x44, &payload::kFlag8, 1, reply::none(), false, false},
    {CommandId::CmdSetRate, "CmdSetRate", 0x4C, &payload::kByte, 1, reply::none(), false, false},
    {CommandId::CmdDelList, "CmdDelList", 0x52, &payload::kEntries, 1, reply::none(), false, false},
    {CommandId::CmdF1, "CmdF1", 0xF1, &payload::kEmpty, 1, reply::none(), false, false},
    {CommandId::Cmd35, "Cmd35", 0x35, &payload::kEmpty, 22, reply::bytes("data", 0, 22), false,
     false},
    {CommandId::CmdSetDate, "CmdSetDate", 0x46, &payload::kDate, 1, reply::none(), false, false},
    {CommandId::Cmd47, "Cmd47", 0x47, &payload::kWord, 1, reply::none(), false, false},
    {CommandId::Cmd53, "Cmd53", 0x53, &payload::kFlag8, 1, reply::none(), false, false},
    {CommandId::Cmd56, "Cmd56", 0x56, &payload::kByte, 1, reply::none(), false, false},
    {CommandId::Cmd57, "Cmd57", 0x57, &payload::kByte, 1, reply::none(), false, false},
    {CommandId::CmdE8, "CmdE8", 0xE8, &payload::kMode, 1, reply::none(), false, false},
    {CommandId::CmdF7, "CmdF7", 0xF7, &payload::kOneZero, 1, reply::none(), false, false},
    {CommandId::CmdE0, "CmdE0", 0xE0, &payload::kFlag8, 0, reply::none(), false, true},
});
inline constexpr std::size_t kCommandCount = kCommands.size();

constexpr bool in_id_order() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (static_cast<std::size_t>(kCommands[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(in_id_order(), "command_row() finds a row by its position");

constexpr const CommandRow& command_row(CommandId id) {
    return kCommands[static_cast<std::size_t>(id)];
}

std::span<const CommandRow> all_commands();
// The row for a command code, or nullptr for a code the controller does not know.
const CommandRow* find_command(std::uint8_t code);

// The fields of a list, up to the first without a name.
std::span<const PayloadField> named(const PayloadFields& fields);
// The numbers a reply slice is read as; none for plain bytes.
std::span<const PayloadField> numbers_of(const ReplySlice& slice);

// Builds the payload into out (kPayloadBufferSize bytes, zeroed by the caller) and returns
// its length. An entry count takes the low 8 bits of value; callers check the limit first.
std::size_t build_payload(const PayloadLayout& layout, const CommandArgs& args, std::uint8_t* out);

// Whether a request payload of n bytes has the size its layout gives it.
bool payload_fits(const PayloadLayout& layout, std::size_t n);

// A field read back from a payload (which holds it): a number, high byte first.
std::uint32_t field_number(const PayloadField& field, const std::uint8_t* payload);

}  // namespace ventrix

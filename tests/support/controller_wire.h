// The controller's wire scenarios: each command's request frame, the simulator's reply frame
// and the reply bytes the call hands on, run against every binding (controller_binding.h). The
// frames are literal bytes worked out from the protocol by hand (the replies from a simulator
// reset with kSeededRecords records), never built with the library's own frame code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "controller/command_table.h"
#include "tests/support/controller_binding.h"

namespace controller_test {

// One call of the command; what it hands back goes to out.
using WireCall = int (*)(const ControllerCalls& c, int port, unsigned char* out);

// The command's row says whether the call is exported; the request, the reply and the bytes the
// call hands on are pinned here byte for byte, worked out by hand apart from the rows: the
// counters (16 bits, then two of 32, which the scenario's call writes back high byte first),
// a record, the clock bytes of 34 and the whole status block of 35.
struct WireScenario {
    const char* what;
    ventrix::CommandId command;
    WireCall call;
    const char* request;         // the frame on the line, hex
    const char* reply;           // the frame the simulator answers with, hex; "" for none
    const char* handed_on = "";  // what the call writes to the caller's buffer, hex
};

// Goes out unchanged behind a leading 00, which makes the payload length 08.
inline constexpr unsigned char kTime[7] = {0x20, 0x26, 0x12, 0x22, 0x18, 0x30, 0x05};
// Holds a single entry, so a scenario may pass it only with a count that comes to 0 or 1 after the
// cut to 8 bits.
inline constexpr unsigned char kEntry[4] = {0x12, 0x34, 0x56, 0x78};
// 51 entries of bytes 00 07 0E ...: one more than a list may hold.
inline constexpr auto kEntries = [] {
    // The struct wraps the array because a lambda cannot return a plain array by value.
    struct {
        unsigned char bytes[51 * 4];
    } e{};
    for (std::size_t i = 0; i < sizeof e.bytes; ++i) {
        // The cast keeps the low 8 bits: byte 36 is 252 (FC) and byte 37 is 259, kept as 03. As 7
        // is odd, values repeat only after 256 steps, so all 204 bytes differ and a skipped or
        // swapped entry changes the frame.
        e.bytes[i] = static_cast<unsigned char>(i * 7);
    }
    return e;
}();

// The counters as the reply carries them: 16 bits, then two of 32, high byte first.
inline int counters_as_bytes(const ControllerCalls& c, int port, unsigned char* out) {
    unsigned first = 0;
    unsigned second = 0;
    unsigned third = 0;
    const int result = c.call<C::GetRcdTotalNum>(port, kAddress, &first, &second, &third);
    const unsigned values[3] = {first, second, third};
    const int widths[3] = {2, 4, 4};
    for (int v = 0; v < 3; ++v) {
        for (int i = widths[v] - 1; i >= 0; --i) {
            *out++ = static_cast<unsigned char>(values[v] >> (8 * i));
        }
    }
    return result;
}

// Length FA is 250: fifty entries of five bytes, a position and four data bytes. The positions add
// up to 1275 and the data to 139300 before the cut to bytes; the total 140575 has low byte 1F, and
// adding X, 4B, gives S, 6A. A change to the fill of kEntries means working this frame out again.
inline constexpr const char* kDelete50 =
    "96 34 55 22 01 FF 52 FA 01 00 07 0E 15 02 1C 23 2A 31 03 38 3F 46 4D 04 54 5B 62 69 05 70 77 "
    "7E 85 06 8C 93 9A A1 07 A8 AF B6 BD 08 C4 CB D2 D9 09 E0 E7 EE F5 0A FC 03 0A 11 0B 18 1F 26 "
    "2D 0C 34 3B 42 49 0D 50 57 5E 65 0E 6C 73 7A 81 0F 88 8F 96 9D 10 A4 AB B2 B9 11 C0 C7 CE D5 "
    "12 DC E3 EA F1 13 F8 FF 06 0D 14 14 1B 22 29 15 30 37 3E 45 16 4C 53 5A 61 17 68 6F 76 7D 18 "
    "84 8B 92 99 19 A0 A7 AE B5 1A BC C3 CA D1 1B D8 DF E6 ED 1C F4 FB 02 09 1D 10 17 1E 25 1E 2C "
    "33 3A 41 1F 48 4F 56 5D 20 64 6B 72 79 21 80 87 8E 95 22 9C A3 AA B1 23 B8 BF C6 CD 24 D4 DB "
    "E2 E9 25 F0 F7 FE 05 26 0C 13 1A 21 27 28 2F 36 3D 28 44 4B 52 59 29 60 67 6E 75 2A 7C 83 8A "
    "91 2B 98 9F A6 AD 2C B4 BB C2 C9 2D D0 D7 DE E5 2E EC F3 FA 01 2F 08 0F 16 1D 30 24 2B 32 39 "
    "31 40 47 4E 55 32 5C 63 6A 71 4B 6A 83";

// Requests to address 01 from the host FF: 96 34 55 22, to, from, command, length, payload,
// X (xor of the payload), S (sum of the payload and X), 83.
inline constexpr WireScenario kWireScenarios[] = {
    {"counters", C::GetRcdTotalNum, counters_as_bytes, "96 34 55 22 01 FF 36 00 00 00 83",
     "96 34 55 22 FF 01 36 0B 00 00 07 00 00 0D DE 00 00 00 00 D4 C6 83",
     "00 07 00 00 0D DE 00 00 00 00"},
    {"record 3", C::GetRcdByIndex,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::GetRcdByIndex>(p, kAddress, 3, out);
     },
     "96 34 55 22 01 FF 32 03 00 00 03 03 06 83",
     "96 34 55 22 FF 01 32 13 00 00 03 00 39 93 7D 13 18 03 01 08 15 27 02 8A 04 01 4D 27 C4 83",
     "39 93 7D 13 18 03 01 08 15 27 02 8A 04 01"},
    {"record index keeps 16 bits", C::GetRcdByIndex,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::GetRcdByIndex>(p, kAddress, 0x10003, out);
     },
     "96 34 55 22 01 FF 32 03 00 00 03 03 06 83",
     "96 34 55 22 FF 01 32 13 00 00 03 00 39 93 7D 13 18 03 01 08 15 27 02 8A 04 01 4D 27 C4 83",
     "39 93 7D 13 18 03 01 08 15 27 02 8A 04 01"},
    {"record 0x1234 high byte first", C::GetRcdByIndex,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::GetRcdByIndex>(p, kAddress, 0x1234, out);
     },
     "96 34 55 22 01 FF 32 03 00 12 34 26 6C 83",
     "96 34 55 22 FF 01 32 13 00 12 34 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 27 6E 83",
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"recent record", C::GetRecentRcd,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::GetRecentRcd>(p, kAddress, out);
     },
     "96 34 55 22 01 FF 33 00 00 00 83",
     "96 34 55 22 FF 01 33 13 00 00 06 00 14 39 EA 26 18 03 01 08 2A 12 00 C8 03 01 89 8E A6 83",
     "14 39 EA 26 18 03 01 08 2A 12 00 C8 03 01"},
    {"delete record 3", C::DelRcdByIndex,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::DelRcdByIndex>(p, kAddress, 3);
     },
     "96 34 55 22 01 FF 4A 05 00 00 03 00 00 03 06 83", "96 34 55 22 FF 01 4A 01 00 00 00 83"},
    {"delete index keeps 16 bits", C::DelRcdByIndex,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::DelRcdByIndex>(p, kAddress, 0x20003);
     },
     "96 34 55 22 01 FF 4A 05 00 00 03 00 00 03 06 83", "96 34 55 22 FF 01 4A 01 00 00 00 83"},
    {"delete all records", C::DelAllRcd,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::DelAllRcd>(p, kAddress);
     },
     "96 34 55 22 01 FF 38 03 00 00 00 00 00 83", "96 34 55 22 FF 01 38 01 00 00 00 83"},
    {"address keeps 8 bits", C::DelAllRcd,
     [](const ControllerCalls& c, int p, unsigned char*) { return c.call<C::DelAllRcd>(p, 0x101); },
     "96 34 55 22 01 FF 38 03 00 00 00 00 00 83", "96 34 55 22 FF 01 38 01 00 00 00 83"},
    {"add one entry", C::AddList,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::AddList>(p, kAddress, kEntry, 1);
     },
     "96 34 55 22 01 FF 51 05 01 12 34 56 78 09 1E 83", "96 34 55 22 FF 01 51 01 00 00 00 83"},
    {"add no entries", C::AddList,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::AddList>(p, kAddress, kEntry, 0);
     },
     "96 34 55 22 01 FF 51 00 00 00 83", "96 34 55 22 FF 01 51 01 00 00 00 83"},
    {"list count keeps 8 bits", C::AddList,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::AddList>(p, kAddress, kEntry, 0x101);
     },
     "96 34 55 22 01 FF 51 05 01 12 34 56 78 09 1E 83", "96 34 55 22 FF 01 51 01 00 00 00 83"},
    {"clear list", C::ClearUpList,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::ClearUpList>(p, kAddress);
     },
     "96 34 55 22 01 FF 54 03 00 00 00 00 00 83", "96 34 55 22 FF 01 54 01 00 00 00 83"},
    {"set time", C::SetTime,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::SetTime>(p, kAddress, kTime);
     },
     "96 34 55 22 01 FF 43 08 00 20 26 12 22 18 30 05 1B E2 83",
     "96 34 55 22 FF 01 43 01 00 00 00 83"},
    {"set time with line-control bytes", C::SetTime,
     [](const ControllerCalls& c, int p, unsigned char*) {
         static constexpr unsigned char kAwkward[7] = {0x18, 0x11, 0x13, 0x00, 0x3B, 0x96, 0x83};
         return c.call<C::SetTime>(p, kAddress, kAwkward);
     },
     "96 34 55 22 01 FF 43 08 00 18 11 13 00 3B 96 83 34 C4 83",
     "96 34 55 22 FF 01 43 01 00 00 00 83"},
    {"erase flash", C::DelAllFlash,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::DelAllFlash>(p, kAddress);
     },
     "96 34 55 22 01 FF 49 03 00 00 00 00 00 83", "96 34 55 22 FF 01 49 01 00 00 00 83"},
    {"de-init", C::SysDeInit,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::SysDeInit>(p, kAddress);
     },
     "96 34 55 22 01 FF F2 03 00 00 00 00 00 83", "96 34 55 22 FF 01 F2 01 00 00 00 83"},

    {"4B keeps 8 bits", C::Cmd4B,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd4B>(p, kAddress, 0x1A5);
     },
     "96 34 55 22 01 FF 4B 02 00 A5 A5 4A 83", "96 34 55 22 FF 01 4B 01 00 00 00 83"},
    {"34 hands on reply bytes 1 to 7", C::Cmd34,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::Cmd34>(p, kAddress, out);
     },
     "96 34 55 22 01 FF 34 00 00 00 83", "96 34 55 22 FF 01 34 08 00 18 03 01 08 00 00 05 17 40 83",
     "18 03 01 08 00 00 05"},
    {"48 flag 1", C::Cmd48,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd48>(p, kAddress, 1);
     },
     "96 34 55 22 01 FF 48 02 00 01 01 02 83", "96 34 55 22 FF 01 48 02 00 01 01 02 83"},
    {"48 flag compared whole", C::Cmd48,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd48>(p, kAddress, 0x101);
     },
     "96 34 55 22 01 FF 48 02 00 00 00 00 83", "96 34 55 22 FF 01 48 02 00 00 00 00 83"},
    {"44 flag keeps 8 bits", C::Cmd44,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd44>(p, kAddress, 0x101);
     },
     "96 34 55 22 01 FF 44 02 00 01 01 02 83", "96 34 55 22 FF 01 44 01 00 00 00 83"},
    {"44 flag other than 1", C::Cmd44,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd44>(p, kAddress, 2);
     },
     "96 34 55 22 01 FF 44 02 00 00 00 00 83", "96 34 55 22 FF 01 44 01 00 00 00 83"},
    {"rate 5", C::CmdSetRate,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdSetRate>(p, kAddress, 5);
     },
     "96 34 55 22 01 FF 4C 02 00 05 05 0A 83", "96 34 55 22 FF 01 4C 01 00 00 00 83"},
    {"delete two entries", C::CmdDelList,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdDelList>(p, kAddress, kEntries.bytes, 2);
     },
     "96 34 55 22 01 FF 52 0A 01 00 07 0E 15 02 1C 23 2A 31 3B 02 83",
     "96 34 55 22 FF 01 52 01 01 01 02 83"},
    {"delete fifty entries numbered from 1", C::CmdDelList,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdDelList>(p, kAddress, kEntries.bytes, 50);
     },
     kDelete50, "96 34 55 22 FF 01 52 01 01 01 02 83"},
    {"F1", C::CmdF1,
     [](const ControllerCalls& c, int p, unsigned char*) { return c.call<C::CmdF1>(p, kAddress); },
     "96 34 55 22 01 FF F1 00 00 00 83", "96 34 55 22 FF 01 F1 01 00 00 00 83"},
    {"35 hands on all 22 reply bytes", C::Cmd35,
     [](const ControllerCalls& c, int p, unsigned char* out) {
         return c.call<C::Cmd35>(p, kAddress, out);
     },
     "96 34 55 22 01 FF 35 00 00 00 83",
     "96 34 55 22 FF 01 35 16 00 00 07 00 00 0A 18 03 01 18 03 01 08 00 00 05 10 00 00 00 00 00 10 "
     "76 83",
     "00 00 07 00 00 0A 18 03 01 18 03 01 08 00 00 05 10 00 00 00 00 00"},
    {"date 99 12 31", C::CmdSetDate,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdSetDate>(p, kAddress, 99, 12, 31);
     },
     "96 34 55 22 01 FF 46 04 00 63 0C 1F 70 FE 83", "96 34 55 22 FF 01 46 01 00 00 00 83"},
    {"date 31 February passes", C::CmdSetDate,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdSetDate>(p, kAddress, 0, 2, 31);
     },
     "96 34 55 22 01 FF 46 04 00 00 02 1F 1D 3E 83", "96 34 55 22 FF 01 46 01 00 00 00 83"},
    {"47 word high byte first", C::Cmd47,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd47>(p, kAddress, 0xABCD);
     },
     "96 34 55 22 01 FF 47 03 00 AB CD 66 DE 83", "96 34 55 22 FF 01 47 01 00 00 00 83"},
    {"53 flag 1", C::Cmd53,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd53>(p, kAddress, 1);
     },
     "96 34 55 22 01 FF 53 02 00 01 01 02 83", "96 34 55 22 FF 01 53 01 00 00 00 83"},
    {"56", C::Cmd56,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd56>(p, kAddress, 0x11);
     },
     "96 34 55 22 01 FF 56 02 00 11 11 22 83", "96 34 55 22 FF 01 56 01 00 00 00 83"},
    {"57", C::Cmd57,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::Cmd57>(p, kAddress, 0x13);
     },
     "96 34 55 22 01 FF 57 02 00 13 13 26 83", "96 34 55 22 FF 01 57 01 00 00 00 83"},
    {"E8 mode 3", C::CmdE8,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdE8>(p, kAddress, 3);
     },
     "96 34 55 22 01 FF E8 02 00 03 03 06 83", "96 34 55 22 FF 01 E8 01 00 00 00 83"},
    {"E8 mode 7 sends 0", C::CmdE8,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdE8>(p, kAddress, 7);
     },
     "96 34 55 22 01 FF E8 02 00 00 00 00 83", "96 34 55 22 FF 01 E8 01 00 00 00 83"},
    {"E8 mode keeps 8 bits", C::CmdE8,
     [](const ControllerCalls& c, int p, unsigned char*) {
         return c.call<C::CmdE8>(p, kAddress, 0x103);
     },
     "96 34 55 22 01 FF E8 02 00 03 03 06 83", "96 34 55 22 FF 01 E8 01 00 00 00 83"},
    {"F7", C::CmdF7,
     [](const ControllerCalls& c, int p, unsigned char*) { return c.call<C::CmdF7>(p, kAddress); },
     "96 34 55 22 01 FF F7 01 00 00 00 83", "96 34 55 22 FF 01 F7 01 00 00 00 83"},
    {"E0 to address 00, never answered", C::CmdE0,
     [](const ControllerCalls& c, int p, unsigned char*) { return c.call<C::CmdE0>(p, 1); },
     "96 34 55 22 00 FF E0 02 00 01 01 02 83", ""},
};

// The reply payload's length of a command, read from the length byte of the literal reply of
// its first scenario above (0 for a scenario never answered): the simulator sizes its replies
// from the command table, so only these hand-written frames can show a row at the wrong length
// (tests/sim/controller_model_test.cpp). kNoScenario when no scenario sends the command.
inline constexpr std::size_t kNoScenario = SIZE_MAX;

constexpr std::size_t hex_digit(char c) {
    return c <= '9' ? static_cast<std::size_t>(c - '0') : static_cast<std::size_t>(c - 'A' + 10);
}

constexpr std::size_t literal_reply_length(ventrix::CommandId id) {
    constexpr std::size_t kLengthAt = 7 * 3;  // the length byte, in "96 34 55 22 FF 01 cc nn"
    for (const WireScenario& s : kWireScenarios) {
        if (s.command == id) {
            const std::string_view reply = s.reply;
            return reply.size() < kLengthAt + 2
                       ? 0
                       : hex_digit(reply[kLengthAt]) * 16 + hex_digit(reply[kLengthAt + 1]);
        }
    }
    return kNoScenario;
}

// Every command of the table has a wire scenario: an appended row needs one.
constexpr bool every_command_has_a_scenario() {
    for (const ventrix::CommandRow& row : ventrix::kCommands) {
        if (literal_reply_length(row.id) == kNoScenario) {
            return false;
        }
    }
    return true;
}
static_assert(every_command_has_a_scenario(), "a command without a scenario in kWireScenarios");

}  // namespace controller_test

/*
 * Gives each command the library keeps to itself a plain function that packs its arguments into
 * CommandArgs, runs the exchange and reduces the verdict to 1 or 0. Commands with a limited
 * argument test it first and refuse with a message before anything is sent. Unlike the exports,
 * these functions create no ExportTrace.
 */
#include "controller/internal_commands.h"

#include <cstdint>

#include "controller/command_runner.h"
#include "platform/messages.h"

namespace ventrix {
namespace {

using platform::MessageId;

CommandArgs value_args(int value, const unsigned char* bytes = nullptr) {
    CommandArgs args;
    // All 32 bits are kept, because a command may look at more than the low byte: Cmd48 compares
    // the whole value with 1, so 257 must not turn into 1 here.
    args.value = static_cast<std::uint32_t>(value);
    args.bytes = bytes;
    return args;
}

// Returns the failure result so that a caller can show the message and leave in one statement; the
// result alone does not tell a refusal from a failed exchange.
int refuse(MessageId id) {
    platform::show_message(id);
    return 0;
}

// The internal commands keep the exports' shape: 1 when the exchange succeeded, else 0.
int run(CommandId id, int port, int addr, const CommandArgs& args, unsigned char* out = nullptr) {
    return run_command(id, port, addr, args, out).ok() ? 1 : 0;
}

int run_value(CommandId id, int port, int addr, int value) {
    // No output buffer is passed, so commands that go through here report only success or failure.
    return run(id, port, addr, value_args(value));
}

// Keeps the low byte of negative numbers too: -1 becomes 255.
std::uint8_t low8(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

int Cmd4B(int port, int addr, int value) {
    return run_value(CommandId::Cmd4B, port, addr, value);
}
int Cmd34(int port, int addr, unsigned char* out7) {
    // out7 is filled directly and must hold 7 bytes.
    return run(CommandId::Cmd34, port, addr, {}, out7);
}
int Cmd48(int port, int addr, int flag) {
    return run_value(CommandId::Cmd48, port, addr, flag);
}
int Cmd44(int port, int addr, int flag) {
    return run_value(CommandId::Cmd44, port, addr, flag);
}

int CmdSetRate(int port, int addr, int rate) {
    // The test looks at the low byte, so 256 is refused just like 0. The rate itself is passed on
    // unreduced.
    if (low8(rate) == 0) {
        return refuse(MessageId::RateZero);
    }
    return run_value(CommandId::CmdSetRate, port, addr, rate);
}

int CmdDelList(int port, int addr, const unsigned char* entries, int count) {
    // The same low-byte limit as in Pelmora_AddList, with its own message; a count of 0 passes.
    if (low8(count) > kMaxListEntries) {
        return refuse(MessageId::ListDeleteTooLong);
    }
    return run(CommandId::CmdDelList, port, addr, value_args(count, entries));
}

int CmdF1(int port, int addr) {
    return run(CommandId::CmdF1, port, addr, {});
}
int Cmd35(int port, int addr, unsigned char* out22) {
    return run(CommandId::Cmd35, port, addr, {}, out22);
}

int CmdSetDate(int port, int addr, int year, int month, int day) {
    CommandArgs args;
    // The values are narrowed before they are tested, so the tests see what args will carry. A
    // four-digit year such as 2024 becomes 232 and is refused as above 99.
    args.year = low8(year);
    args.month = low8(month);
    args.day = low8(day);
    // Year, month and day are tested in turn and the first bad one returns, so at most one message
    // is shown.
    if (args.year > 99) {
        return refuse(MessageId::YearOutOfRange);
    }
    if (args.month == 0 || args.month > 12) {
        return refuse(MessageId::MonthOutOfRange);
    }
    // Only the day's own range is tested; it is not matched against the month.
    if (args.day == 0 || args.day > 31) {
        return refuse(MessageId::DayOutOfRange);
    }
    return run(CommandId::CmdSetDate, port, addr, args);
}

int Cmd47(int port, int addr, int value) {
    return run_value(CommandId::Cmd47, port, addr, value);
}
int Cmd53(int port, int addr, int flag) {
    return run_value(CommandId::Cmd53, port, addr, flag);
}
int Cmd56(int port, int addr, int value) {
    return run_value(CommandId::Cmd56, port, addr, value);
}
int Cmd57(int port, int addr, int value) {
    return run_value(CommandId::Cmd57, port, addr, value);
}
int CmdE8(int port, int addr, int mode) {
    return run_value(CommandId::CmdE8, port, addr, mode);
}
int CmdF7(int port, int addr) {
    return run(CommandId::CmdF7, port, addr, {});
}
int CmdE0(int port, int flag) {
    // With no reply to check, 1 means only that the request was written, not that a controller
    // acted on it.
    return send_write_only(CommandId::CmdE0, port, value_args(flag)).ok() ? 1 : 0;
}

}  // namespace ventrix

/*
 * Runs a controller command from its table row and a plain argument list. unpack sorts the
 * arguments by the row's call shape into port, address, request values and output pointer. refusal
 * then checks those values, and only a command that passes reaches the port. A refused argument
 * and a failed exchange both return 0; the message shown here marks the refusal.
 */
#include "controller/internal_commands.h"

#include <cstdint>
#include <optional>

#include "controller/command_runner.h"
#include "platform/messages.h"

namespace ventrix {
namespace {

using platform::MessageId;

std::uint8_t low8(std::uint32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// The arguments some internal commands refuse before the port, each with its message; the
// first check that fails speaks.
std::optional<MessageId> rate_refused(const CommandArgs& a) {
    // Only the low byte counts, so 256 is refused just as 0 is.
    return low8(a.value) == 0 ? std::optional(MessageId::RateZero) : std::nullopt;
}

std::optional<MessageId> delete_list_refused(const CommandArgs& a) {
    return low8(a.value) > kMaxListEntries ? std::optional(MessageId::ListDeleteTooLong)
                                           : std::nullopt;
}

// Checks year, month, then day, so a date wrong in several parts shows one message. The day is not
// compared with the month's length.
std::optional<MessageId> date_refused(const CommandArgs& a) {
    // put_number has already cut the year to 8 bits: 2024 arrives as 232 and is refused, 24
    // passes.
    if (a.year > 99) {
        return MessageId::YearOutOfRange;
    }
    if (a.month == 0 || a.month > 12) {
        return MessageId::MonthOutOfRange;
    }
    if (a.day == 0 || a.day > 31) {
        return MessageId::DayOutOfRange;
    }
    return std::nullopt;
}

struct Refusal {
    CommandId id;
    std::optional<MessageId> (*refused)(const CommandArgs&);
};

constexpr Refusal kRefusals[] = {
    {CommandId::CmdSetRate, rate_refused},
    {CommandId::CmdDelList, delete_list_refused},
    {CommandId::CmdSetDate, date_refused},
};

// A command without an entry in kRefusals is never refused here.
std::optional<MessageId> refusal(CommandId id, const CommandArgs& args) {
    for (const Refusal& r : kRefusals) {
        if (r.id == id) {
            return r.refused(args);
        }
    }
    return std::nullopt;
}

// A number argument into the request field it fills: dates by their low 8 bits, every other
// source from the whole value (build_payload cuts it).
void put_number(const PayloadField& field, int number, CommandArgs& args) {
    const auto value = static_cast<std::uint32_t>(number);
    switch (field.source) {
        case FieldSource::Year:
            args.year = low8(value);
            break;
        case FieldSource::Month:
            args.month = low8(value);
            break;
        case FieldSource::Day:
            args.day = low8(value);
            break;
        default:
            args.value = value;
            break;
    }
}

struct Unpacked {
    int port = 0;
    int address = 0;
    CommandArgs args;
    void* out = nullptr;
};

// Walks the shape and the arguments in step and stops at the shorter, so an argument not given
// keeps its zero or null default.
Unpacked unpack(const CommandRow& row, std::span<const CallArg> args) {
    const CallShape shape = call_shape(row);
    Unpacked u;
    for (std::size_t i = 0; i < shape.count && i < args.size(); ++i) {
        const CallArg& a = args[i];
        switch (shape.params[i]) {
            case Param::Port:
                u.port = a.number;
                break;
            case Param::Address:
                u.address = a.number;
                break;
            case Param::Number:
                // shape.field[i] is the index of the request field this parameter fills; that
                // field's source picks the member of args.
                put_number(row.request->fields[shape.field[i]], a.number, u.args);
                break;
            case Param::FieldBytes:
            case Param::Entries:
                u.args.bytes = a.bytes;
                break;
            case Param::EntryCount:
                // The count goes into args.value, the member delete_list_refused tests.
                u.args.value = static_cast<std::uint32_t>(a.number);
                break;
            case Param::OutBytes:
            case Param::OutNumber:
                u.out = a.out;
                break;
        }
    }
    return u;
}

}  // namespace

int run_internal(CommandId id, std::span<const CallArg> args) {
    const CommandRow& row = command_row(id);
    const Unpacked u = unpack(row, args);
    if (const std::optional<MessageId> refused = refusal(id, u.args)) {
        platform::show_message(*refused);
        return 0;
    }
    // The cast to bytes relies on internal_command accepting only rows whose reply is not read as
    // numbers. Without an output parameter, u.out is null.
    const ExchangeVerdict verdict = row.write_only ? send_write_only(id, u.port, u.args)
                                                   : run_command(id, u.port, u.address, u.args,
                                                                 static_cast<std::uint8_t*>(u.out));
    return verdict.ok() ? 1 : 0;
}

}  // namespace ventrix

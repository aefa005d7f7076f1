/*
 * Looks up command rows and converts between arguments and payload bytes. Building takes one of
 * two paths: numbered list entries, or fields placed one by one at their offsets. The field list
 * is cut by named() for building and for reply numbers alike, and field_number reverses the byte
 * order that put_field writes.
 */
#include "controller/command_table.h"

namespace ventrix {
namespace {

std::uint8_t low8(std::uint32_t v) {
    return static_cast<std::uint8_t>(v & 0xFFU);
}

// The number a field of each source carries; Bytes fields are copied instead.
std::uint32_t number_for(FieldSource source, const CommandArgs& args) {
    const std::uint8_t v = low8(args.value);
    switch (source) {
        case FieldSource::Value:
            return args.value;
        case FieldSource::Flag8:
            return v == 1 ? 1 : 0;
        case FieldSource::Flag32:
            // The whole value is compared here: 0x101 gives 0, while Flag8 sees only the low byte
            // and gives 1.
            return args.value == 1 ? 1 : 0;
        case FieldSource::Mode:
            return (v >= 1 && v <= 3) ? v : 0;
        case FieldSource::Year:
            return args.year;
        case FieldSource::Month:
            return args.month;
        case FieldSource::Day:
            return args.day;
        case FieldSource::Bytes:
            break;
    }
    return 0;
}

void put_field(const PayloadField& field, const CommandArgs& args, std::uint8_t* out) {
    std::uint8_t* at = out + field.offset;
    if (field.source == FieldSource::Bytes) {
        std::copy_n(args.bytes, field.width, at);
        return;
    }
    const std::uint32_t number = number_for(field.source, args);
    for (std::size_t i = 0; i < field.width; ++i) {
        // The shift falls by 8 per byte, so 0x1234 in a two-byte field goes out as 12, then 34.
        at[i] = low8(number >> (8 * (field.width - 1 - i)));
    }
}

std::size_t build_entries(const CommandArgs& args, std::uint8_t* out) {
    // Only the low byte counts, so 256 builds an empty payload and args.bytes is not read.
    const std::uint8_t count = low8(args.value);
    for (std::size_t i = 0; i < count; ++i) {
        out[kWireEntrySize * i] = static_cast<std::uint8_t>(i + 1);
        std::copy_n(args.bytes + kListEntrySize * i, kListEntrySize, out + kWireEntrySize * i + 1);
    }
    return kWireEntrySize * count;
}

}  // namespace

std::span<const CommandRow> all_commands() {
    return kCommands;
}

const CommandRow* find_command(std::uint8_t code) {
    // Rows are ordered by id, not by code, so a code has to be searched for.
    const auto* it = std::find_if(kCommands.begin(), kCommands.end(),
                                  [code](const CommandRow& c) { return c.code == code; });
    return it == kCommands.end() ? nullptr : &*it;
}

std::span<const PayloadField> named(const PayloadFields& fields) {
    // A list that fills every slot, as kDate does, has no unnamed field and ends at the array's
    // end.
    const auto* end = std::find_if(fields.begin(), fields.end(),
                                   [](const PayloadField& f) { return f.name == nullptr; });
    return {fields.begin(), end};
}

std::span<const PayloadField> numbers_of(const ReplySlice& slice) {
    if (slice.numbers == nullptr) {
        return {};
    }
    return named(*slice.numbers);
}

std::size_t build_payload(const PayloadLayout& layout, const CommandArgs& args, std::uint8_t* out) {
    if (layout.entries) {
        return build_entries(args, out);
    }
    // Bytes between and after the fields are not written, so they keep the caller's zeros:
    // kIndexDelete with value 5 yields 00 00 05 00 00.
    for (const PayloadField& field : named(layout.fields)) {
        put_field(field, args, out);
    }
    return layout.size;
}

bool payload_fits(const PayloadLayout& layout, std::size_t n) {
    // A list layout has no fixed size, so any whole number of entries fits, including none.
    return layout.entries ? n % kWireEntrySize == 0 : n == layout.size;
}

std::uint32_t field_number(const PayloadField& field, const std::uint8_t* payload) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < field.width; ++i) {
        // Bytes 00 00 01 02 give 258; beyond four bytes the earliest ones would be shifted out.
        v = (v << 8) | payload[field.offset + i];
    }
    return v;
}

}  // namespace ventrix

#include "tools/decoder/frame_fields.h"

#include <array>

#include "controller/counters.h"

namespace decoder {
namespace {

using ventrix::big_endian;
using ventrix::CommandId;
using ventrix::kListEntrySize;
using ventrix::kRecordSize;
using S = ventrix::PayloadShape;

inline constexpr std::size_t kEntrySize = 1 + kListEntrySize;  // position, then the entry
constexpr const char* kValueField = "value";

struct FieldLayout {
    const char* name;
    std::uint8_t offset;
    std::uint8_t width;
    FieldKind kind;
};

struct Layout {
    std::size_t size;
    std::array<FieldLayout, 3> fields;
};

constexpr FieldLayout number(const char* name, std::uint8_t offset, std::uint8_t width) {
    return {name, offset, width, FieldKind::Number};
}

// Request payloads, by shape (the order of PayloadShape); Entries has a size of its own.
constexpr std::array<Layout, 12> kRequestLayouts{{
    {0, {}},                                                                  // Empty
    {1, {}},                                                                  // OneZero
    {3, {}},                                                                  // ThreeZeros
    {2, {number(kValueField, 1, 1)}},                                         // Byte
    {2, {number("flag", 1, 1)}},                                              // Flag8
    {2, {number("flag", 1, 1)}},                                              // Flag32
    {2, {number("mode", 1, 1)}},                                              // Mode
    {3, {number(kValueField, 1, 2)}},                                         // Word
    {5, {number(kIndexField, 1, 2)}},                                         // IndexDelete
    {4, {number("year", 1, 1), number("month", 2, 1), number("day", 3, 1)}},  // Date
    {8, {FieldLayout{"time", 1, 7, FieldKind::Bytes}}},                       // Time
    {0, {}},                                                                  // Entries
}};

// A record reply: byte 0 unused, the record's index, then the record the caller receives.
constexpr Layout kRecordEchoLayout{19, {number(kIndexField, 1, 2)}};

// The counters reply: byte 0 unused, then a 16-bit and two 32-bit values.
constexpr Layout kCountersLayout{
    11, {number("first", 1, 2), number("second", 3, 4), number("third", 7, 4)}};

DecodedField make_field(const char* name, FieldKind kind, std::uint32_t value = 0) {
    DecodedField f;
    f.name = name;
    f.kind = kind;
    f.number = value;
    return f;
}

DecodedField bytes_field(const char* name, const DecodedBytes& from, std::size_t offset,
                         std::size_t width) {
    DecodedField f = make_field(name, FieldKind::Bytes);
    f.bytes.assign(from.begin() + static_cast<long>(offset),
                   from.begin() + static_cast<long>(offset + width));
    return f;
}

void apply(const Layout& layout, DecodedFrame& frame) {
    for (const FieldLayout& l : layout.fields) {
        if (l.name == nullptr) {
            break;
        }
        if (l.kind == FieldKind::Bytes) {
            frame.fields.push_back(bytes_field(l.name, frame.payload, l.offset, l.width));
            continue;
        }
        frame.fields.push_back(make_field(l.name, FieldKind::Number,
                                          big_endian(frame.payload.data() + l.offset, l.width)));
    }
}

// The payload does not have the size the command gives it: show it whole and say so.
void misfit(DecodedFrame& frame, std::size_t expected) {
    frame.fields.push_back(bytes_field("payload", frame.payload, 0, frame.payload.size()));
    frame.note = "payload of " + std::to_string(frame.payload.size()) + " bytes, " +
                 std::string(frame.command->name) + " takes " + std::to_string(expected);
}

void decode_entries(DecodedFrame& frame) {
    const std::size_t n = frame.payload.size();
    if (n % kEntrySize != 0) {
        frame.fields.push_back(bytes_field("payload", frame.payload, 0, n));
        frame.note = "payload of " + std::to_string(n) + " bytes is not a whole number of entries";
        return;
    }
    DecodedField entries = make_field("entries", FieldKind::List);
    bool numbered = true;
    for (std::size_t i = 0; i < n / kEntrySize; ++i) {
        const std::size_t at = i * kEntrySize;
        numbered = numbered && frame.payload[at] == i + 1;
        entries.list.emplace_back(frame.payload.begin() + static_cast<long>(at + 1),
                                  frame.payload.begin() + static_cast<long>(at + kEntrySize));
    }
    frame.fields.push_back(
        make_field("count", FieldKind::Number, static_cast<std::uint32_t>(n / kEntrySize)));
    frame.fields.push_back(std::move(entries));
    if (!numbered) {
        frame.note = "entries are not numbered 1 to count";
    }
}

void decode_request(DecodedFrame& frame) {
    const CommandSpec& row = *frame.command;
    if (row.shape == S::Entries) {
        decode_entries(frame);
        return;
    }
    const Layout& layout = kRequestLayouts.at(static_cast<std::size_t>(row.shape));
    if (frame.payload.size() != layout.size) {
        misfit(frame, layout.size);
        return;
    }
    apply(layout, frame);
}

void decode_reply(DecodedFrame& frame) {
    const CommandSpec& row = *frame.command;
    if (frame.payload.size() != row.reply_length) {
        misfit(frame, row.reply_length);
        return;
    }
    if (row.id == CommandId::GetRcdTotalNum) {
        apply(kCountersLayout, frame);
    } else if (row.out_length > 0) {
        if (row.out_length == kRecordSize) {
            // Before the record the controller echoes the index it read: a reply to another
            // request than the host's shows here.
            apply(kRecordEchoLayout, frame);
        }
        // What the library hands to its caller.
        frame.fields.push_back(bytes_field(row.out_length == kRecordSize ? "record" : "data",
                                           frame.payload, row.out_offset, row.out_length));
    } else {
        // The library does not look at these.
        frame.fields.push_back(bytes_field("bytes", frame.payload, 0, frame.payload.size()));
    }
}

}  // namespace

void decode_fields(DecodedFrame& frame) {
    if (frame.command == nullptr) {
        if (!frame.payload.empty()) {
            frame.fields.push_back(bytes_field("payload", frame.payload, 0, frame.payload.size()));
        }
        return;
    }
    if (frame.direction == FrameDirection::Request) {
        decode_request(frame);
    } else {
        decode_reply(frame);
    }
}

std::optional<std::uint32_t> record_index(const DecodedFrame& frame) {
    if (frame.kind != DecodedKind::Frame || frame.command == nullptr) {
        return std::nullopt;
    }
    // A record read's request carries the index as its plain value.
    const bool read_request =
        frame.direction == FrameDirection::Request && frame.command->id == CommandId::GetRcdByIndex;
    const char* name = read_request ? kValueField : kIndexField;
    for (const DecodedField& field : frame.fields) {
        if (field.name == name && field.kind == FieldKind::Number) {
            return field.number;
        }
    }
    return std::nullopt;
}

}  // namespace decoder

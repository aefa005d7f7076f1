#include "decoder/frame_fields.h"

#include "controller/command_table.h"

namespace decoder {
namespace {

using ventrix::CommandId;
using ventrix::FieldSource;
using ventrix::kRecordSize;
using ventrix::kWireEntrySize;
using ventrix::PayloadField;

// A record reply from the simulated controller: byte 0 unused, then the index of the record it
// read, before the record the caller receives. The library does not read it.
constexpr ventrix::PayloadFields kRecordEcho{{{kIndexField, 1, 2}}};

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

// The fields as the row names them, read from the payload (which holds them all).
void apply(std::span<const PayloadField> fields, DecodedFrame& frame) {
    for (const PayloadField& l : fields) {
        if (l.source == FieldSource::Bytes) {
            frame.fields.push_back(bytes_field(l.name, frame.payload, l.offset, l.width));
            continue;
        }
        frame.fields.push_back(
            make_field(l.name, FieldKind::Number, ventrix::field_number(l, frame.payload.data())));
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
    if (!ventrix::payload_fits(*frame.command->request, n)) {
        frame.fields.push_back(bytes_field("payload", frame.payload, 0, n));
        frame.note = "payload of " + std::to_string(n) + " bytes is not a whole number of entries";
        return;
    }
    DecodedField entries = make_field("entries", FieldKind::List);
    bool numbered = true;
    for (std::size_t i = 0; i < n / kWireEntrySize; ++i) {
        const std::size_t at = i * kWireEntrySize;
        numbered = numbered && frame.payload[at] == i + 1;
        entries.list.emplace_back(frame.payload.begin() + static_cast<long>(at + 1),
                                  frame.payload.begin() + static_cast<long>(at + kWireEntrySize));
    }
    frame.fields.push_back(
        make_field("count", FieldKind::Number, static_cast<std::uint32_t>(n / kWireEntrySize)));
    frame.fields.push_back(std::move(entries));
    if (!numbered) {
        frame.note = "entries are not numbered 1 to count";
    }
}

void decode_request(DecodedFrame& frame) {
    const ventrix::PayloadLayout& layout = *frame.command->request;
    if (layout.entries) {
        decode_entries(frame);
        return;
    }
    if (!ventrix::payload_fits(layout, frame.payload.size())) {
        misfit(frame, layout.size);
        return;
    }
    apply(ventrix::named(layout.fields), frame);
}

void decode_reply(DecodedFrame& frame) {
    const ventrix::CommandRow& row = *frame.command;
    if (frame.payload.size() != row.reply_length) {
        misfit(frame, row.reply_length);
        return;
    }
    if (!ventrix::numbers_of(row.out).empty()) {
        apply(ventrix::numbers_of(row.out), frame);
    } else if (row.out.length > 0) {
        if (row.out.length == kRecordSize) {
            // Before the record the controller echoes the index it read: a reply to another
            // request than the host's shows here.
            apply(ventrix::named(kRecordEcho), frame);
        }
        // What the library hands to its caller.
        frame.fields.push_back(
            bytes_field(row.out.name, frame.payload, row.out.offset, row.out.length));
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
    // A record read's request carries the index as its one field, whatever its row names it.
    const bool read_request =
        frame.direction == FrameDirection::Request && frame.command->id == CommandId::GetRcdByIndex;
    const std::string name = read_request ? frame.command->request->fields[0].name : kIndexField;
    for (const DecodedField& field : frame.fields) {
        if (field.name == name && field.kind == FieldKind::Number) {
            return field.number;
        }
    }
    return std::nullopt;
}

}  // namespace decoder

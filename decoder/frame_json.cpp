#include "decoder/frame_json.h"

#include <string>

#include "decoder/frame_text.h"

namespace decoder {
namespace {

using fee_json::Json;

constexpr char kDigits[] = "0123456789ABCDEF";

std::string code_text(std::uint8_t code) {
    return {'0', 'x', kDigits[code >> 4U], kDigits[code & 0x0FU]};
}

Json code_or_null(std::optional<std::uint8_t> code) {
    return code ? Json(code_text(*code)) : Json(nullptr);
}

Json ms_or_null(std::optional<std::int64_t> us) {
    return us ? Json(static_cast<double>(*us) / 1000.0) : Json(nullptr);
}

Json check_json(const ByteCheck& check) {
    return {{"expected", code_text(check.expected)},
            {"found", code_text(check.found)},
            {"ok", check.ok()}};
}

Json field_json(const DecodedField& field) {
    Json value;
    switch (field.kind) {
        case FieldKind::Number:
            value = field.number;
            break;
        case FieldKind::Bytes:
            value = hex_spaced(field.bytes);
            break;
        case FieldKind::List:
            value = Json::array();
            for (const DecodedBytes& item : field.list) {
                value.push_back(hex_spaced(item));
            }
            break;
    }
    return {{"name", field.name}, {"value", value}};
}

Json verdict_json(const DecodedFrame& f) {
    switch (f.kind) {
        case DecodedKind::Frame:
            return ventrix::verdict_name(f.verdict);
        case DecodedKind::NoReply:
            return f.note;
        case DecodedKind::Cut:
            return "cut short";
        case DecodedKind::Noise:
            break;
    }
    return "noise";
}

// A reply that came after the host gave up, or answers another request than the host's: the
// checks may pass, but the host was misled or never saw it.
void add_pairing(const DecodedFrame& f, Json& row) {
    row["late"] = f.late;
    row["answers_earlier"] = f.answers_earlier;
    row["answered_index"] = f.answered_index ? Json(*f.answered_index) : Json(nullptr);
    row["answered_at_ms"] = ms_or_null(f.answered_at_us);
    Json warnings = Json::array();
    if (f.late) {
        warnings.push_back("late: the host gave up at " + std::to_string(kHostWaitUs / 1000) +
                           " ms");
    }
    if (f.answers_earlier) {
        warnings.push_back(f.answered_index ? "answers an earlier request (index " +
                                                  std::to_string(*f.answered_index) + ")"
                                            : std::string("answers an earlier request"));
    }
    row["warnings"] = warnings;
}

void add_header(const DecodedFrame& f, Json& row) {
    const bool named = f.has_header || f.kind == DecodedKind::NoReply;
    row["command"] =
        named ? Json{{"code", code_text(f.code)}, {"name", command_name(f)}} : Json(nullptr);
    row["to"] = f.has_header ? Json(code_text(f.to)) : Json(nullptr);
    row["from"] = f.has_header ? Json(code_text(f.from)) : Json(nullptr);
    row["length_byte"] = f.has_header ? Json(f.length_byte) : Json(nullptr);
}

void add_body(const DecodedFrame& f, Json& row) {
    const bool whole = f.kind == DecodedKind::Frame;
    row["payload"] = whole ? Json(hex_spaced(f.payload)) : Json(nullptr);
    row["fields"] = Json::array();
    for (const DecodedField& field : f.fields) {
        row["fields"].push_back(field_json(field));
    }
    row["checks"] =
        whole ? Json{{"x", check_json(f.x)}, {"s", check_json(f.s)}, {"end", check_json(f.end)}}
              : Json(nullptr);
    row["verdict"] = verdict_json(f);
    row["ok"] = whole && f.verdict == ventrix::FrameVerdict::Ok;
}

}  // namespace

Json frame_json(const DecodedFrame& f) {
    Json row = {{"direction", direction_name(f.direction)},
                {"kind", kind_name(f.kind)},
                {"start_ms", ms_or_null(f.start_us)},
                {"end_ms", ms_or_null(f.end_us)},
                {"hex", hex_spaced(f.raw)},
                {"length", f.raw.size()},
                {"expected_length", f.expected_size > 0 ? Json(f.expected_size) : Json(nullptr)}};
    add_header(f, row);
    add_body(f, row);
    row["note"] = f.note;
    const std::string words = foreign_words(f);
    row["foreign"] = words.empty() ? Json(nullptr) : Json(words);
    row["request_code"] = code_or_null(f.request_code);
    row["reply_ms"] = ms_or_null(f.reply_after_us);
    add_pairing(f, row);
    return row;
}

std::string format_frame_json(const DecodedFrame& f) {
    return fee_json::json_text(frame_json(f));
}

}  // namespace decoder

/*
 * Formats one finished Outcome either as lines for a person or as a single JSON object on one
 * line. Both reports walk the same arguments and outputs, and the kind of each field decides how
 * its value is written. The human form shortens long argument lists, while the JSON form keeps
 * them whole and escapes every key and text through json_string. Nothing is printed here; the
 * caller gets the text with its final newline.
 */
#include "tools/common/report.h"

#include <cstdio>

#include "tools/common/text_values.h"

namespace cli {

namespace {

// Long argument lists (a 50-entry download) are shortened for people; JSON keeps them whole.
constexpr std::size_t kListShown = 6;
// Where a technician reads what each reason means and what to check.
constexpr const char* kCausesTable = "docs/statuses.md";

std::string human_value(const Field& field) {
    if (field.kind != Field::Kind::TextList) {
        return field.text;
    }
    std::string text;
    for (std::size_t i = 0; i < field.list.size() && i < kListShown; ++i) {
        text.append(i > 0 ? " " : "").append(field.list[i]);
    }
    // A list of 50 shows its first 6 entries and then " ... (50 in all)"; a list of exactly 6 is
    // shown whole, without the count.
    if (field.list.size() > kListShown) {
        text.append(concat({" ... (", std::to_string(field.list.size()), " in all)"}));
    }
    return text;
}

std::string json_value(const Field& field) {
    switch (field.kind) {
        case Field::Kind::Number:
            // Written without quotes or escaping, so the text must already be a valid JSON number,
            // as Field::number makes it.
            return field.text;
        case Field::Kind::Text:
            return json_string(field.text);
        case Field::Kind::TextList: {
            std::string text = "[";
            for (std::size_t i = 0; i < field.list.size(); ++i) {
                text.append(i > 0 ? "," : "").append(json_string(field.list[i]));
            }
            return text.append("]");
        }
    }
    // Reached only if kind holds a value outside the enum; null keeps the object well formed.
    return "null";
}

std::string json_object(const std::vector<Field>& fields) {
    std::string text = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text.append(
            concat({i > 0 ? "," : "", json_string(fields[i].key), ":", json_value(fields[i])}));
    }
    return text.append("}");
}

// Unlike the argument list, outputs are never shortened: each list entry gets its own line, and an
// empty list says "none" so that it does not look like a missing value.
void human_outputs(const Outcome& outcome, std::string& text) {
    for (const Field& field : outcome.outputs) {
        if (field.kind != Field::Kind::TextList) {
            text.append(concat({"  ", field.key, ": ", field.text, "\n"}));
            continue;
        }
        text.append(concat({"  ", field.key, ":", field.list.empty() ? " none" : "", "\n"}));
        for (const std::string& line : field.list) {
            text.append(concat({"    ", line, "\n"}));
        }
    }
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control characters below. As unsigned values they are 0x80 or more and are copied
        // unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string human_report(const Outcome& outcome) {
    std::string text = outcome.function.empty() ? outcome.verb : outcome.function;
    text += "(";
    for (std::size_t i = 0; i < outcome.args.size(); ++i) {
        text.append(
            concat({i > 0 ? ", " : "", outcome.args[i].key, "=", human_value(outcome.args[i])}));
    }
    text += ")";
    // Without a call there is no status, reason or output to show, so the report ends with the
    // error.
    if (!outcome.called) {
        return text.append(concat({": not called: ", outcome.error, "\n"}));
    }
    if (outcome.has_status) {
        text.append(concat(
            {" -> ", std::to_string(outcome.status), outcome.ok ? " (success)" : " (failure)"}));
    } else {
        text.append(" done");
    }
    // Also printed after a call that was made, where error is a note on its result.
    if (!outcome.error.empty()) {
        text.append(": ").append(outcome.error);
    }
    text += "\n";
    if (!outcome.reason.empty()) {
        text.append(concat({"  reason: ", outcome.reason, "; see ", kCausesTable, "\n"}));
    }
    human_outputs(outcome, text);
    return text;
}

std::string json_report(const Outcome& outcome) {
    std::string text = concat({"{\"verb\":", json_string(outcome.verb)});
    if (!outcome.function.empty()) {
        text.append(concat({",\"function\":", json_string(outcome.function)}));
    }
    text.append(concat({",\"args\":", json_object(outcome.args)}));
    // The key is left out when there is no real status, so that a reader of the JSON does not take
    // the default 0 for one the library returned.
    if (outcome.called && outcome.has_status) {
        text.append(concat({",\"status\":", std::to_string(outcome.status)}));
    }
    text.append(outcome.ok ? ",\"ok\":true" : ",\"ok\":false");
    if (!outcome.error.empty()) {
        text.append(concat({",\"error\":", json_string(outcome.error)}));
    }
    if (!outcome.reason.empty()) {
        text.append(concat({",\"reason\":", json_string(outcome.reason)}));
    }
    // "result" appears only on success, even as an empty object; a failed call has no such key.
    if (outcome.ok) {
        text.append(concat({",\"result\":", json_object(outcome.outputs)}));
    }
    return text.append("}\n");
}

}  // namespace cli

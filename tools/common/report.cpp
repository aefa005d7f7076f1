#include "tools/common/report.h"

#include "cli/text_values.h"
#include "json/json_text.h"

namespace cli {

namespace {

using fee_json::Json;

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

Json json_value(const Field& field) {
    switch (field.kind) {
        case Field::Kind::Number:
            return field.value;
        case Field::Kind::Text:
            return field.text;
        case Field::Kind::TextList:
            return field.list;
    }
    return nullptr;
}

Json json_object(const std::vector<Field>& fields) {
    Json object = Json::object();
    for (const Field& field : fields) {
        object[field.key] = json_value(field);
    }
    return object;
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
    Json report = {{"verb", outcome.verb}};
    if (!outcome.function.empty()) {
        report["function"] = outcome.function;
    }
    report["args"] = json_object(outcome.args);
    if (outcome.called && outcome.has_status) {
        report["status"] = outcome.status;
    }
    report["ok"] = outcome.ok;
    if (!outcome.error.empty()) {
        report["error"] = outcome.error;
    }
    if (!outcome.reason.empty()) {
        report["reason"] = outcome.reason;
    }
    if (outcome.ok) {
        report["result"] = json_object(outcome.outputs);
    }
    return fee_json::json_text(report) + "\n";
}

}  // namespace cli

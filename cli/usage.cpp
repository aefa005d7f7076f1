#include "cli/usage.h"

#include <algorithm>

#include "cli/text_values.h"

namespace cli {

namespace {

std::string arg_word(const ArgRule& arg) {
    if (arg.kind == ArgKind::Choice) {
        return std::string(arg.choices);
    }
    const std::string word = concat({"<", arg.name, ">"});
    return arg.kind == ArgKind::HexList ? concat({"[", word, "...]"}) : word;
}

std::string describe(const ArgRule& arg) {
    switch (arg.kind) {
        case ArgKind::Number:
            return concat({std::to_string(arg.min), " to ", std::to_string(arg.max)});
        case ArgKind::Hex:
            return concat({std::to_string(2 * arg.bytes), " hex digits"});
        case ArgKind::HexList:
            return concat({std::to_string(2 * arg.bytes), " hex digits each"});
        case ArgKind::Choice:
            return concat({"one of ", arg.choices});
        case ArgKind::Text:
            return "text";
    }
    return {};
}

// The text and at least one space, filled up to width.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    out.resize(std::max(width, text.size() + 1), ' ');
    return out;
}

constexpr std::string_view kCommonOptions =
    "  --lib <path>                the library to load (default: the one beside this program);\n"
    "                              a bare name means that file in the current directory\n"
    "  --json                      one JSON object per library call on standard output\n"
    "  --keep-going                in a session, go on after a call that failed\n"
    "  --message-box               show the library's messages in its own boxes (default:\n"
    "                              one line each on standard error)\n"
    "  --version                   the version of this program\n"
    "  --help                      this text; with a verb, that verb's help\n";

}  // namespace

std::string option_line(const OptionRule& option) {
    std::string right(option.value.help);
    if (option.value.kind == ArgKind::Number) {
        right.append(concat({" (", describe(option.value), ")"}));
    }
    if (option.required) {
        right.append(", required");
    }
    if (!option.fallback.empty()) {
        right.append(concat({", default ", option.fallback}));
    }
    const std::string value = option.flag ? std::string() : concat({" <", option.value.name, ">"});
    return concat({padded(concat({"  --", option.name, value}), 30), right, "\n"});
}

std::string usage_line(const VerbRule& verb) {
    std::string line(verb.name);
    for (const ArgRule& arg : verb.args) {
        const std::string word = arg_word(arg);
        const bool bracket = arg.optional && arg.kind != ArgKind::HexList;
        line.append(concat({" ", bracket ? "[" : "", word, bracket ? "]" : ""}));
    }
    return line;
}

std::string tool_help(const ToolGrammar& tool) {
    std::string text =
        concat({tool.about, "\n\nUsage: ", tool.program, " [options] VERB ARGS...\n       ",
                tool.program, " [options] session VERB ARGS... [VERB ARGS...]...\n       ",
                tool.program, " VERB --help\n\nOptions:\n"});
    for (const OptionRule& option : tool.options) {
        text.append(option_line(option));
    }
    text.append(kCommonOptions).append("\nVerbs:\n");
    for (const VerbRule& verb : tool.verbs) {
        text.append(concat({padded(concat({"  ", usage_line(verb)}), 40), verb.summary, "\n"}));
    }
    if (!tool.environment.empty()) {
        text.append(concat({"\nEnvironment:\n", tool.environment}));
    }
    text.append(
        "\nExit status: 0 when every library call reported success, 1 when one reported\n"
        "failure, 2 for a command line that was refused (nothing was called), 3 when the\n"
        "library or one of its exports could not be found.\n");
    return text;
}

std::string verb_help(const ToolGrammar& tool, const VerbRule& verb) {
    std::string text = concat(
        {"Usage: ", tool.program, " [options] ", usage_line(verb), "\n\n", verb.summary, "\n"});
    if (!verb.args.empty()) {
        text.append("\nArguments:\n");
        for (const ArgRule& arg : verb.args) {
            text.append(concat(
                {padded(concat({"  ", arg_word(arg)}), 22), arg.help, " (", describe(arg), ")\n"}));
        }
    }
    if (!verb.details.empty()) {
        text.append(concat({"\n", verb.details, "\n"}));
    }
    return text;
}

}  // namespace cli

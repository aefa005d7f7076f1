// How a command-line tool describes itself: its options and a table of verbs, each verb with
// its arguments. The parser, the help text and the tests all read the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cli {

enum class ArgKind : std::uint8_t {
    Number,   // a non-negative number within [min, max]
    Hex,      // exactly `bytes` bytes as hex digits
    HexList,  // zero or more entries of `bytes` bytes each, to the end of the verb
    Choice,   // one of the words in `choices`, separated by '|'; the value is its position
    Text,     // any text (a path)
};

struct ArgRule {
    std::string_view name;
    ArgKind kind = ArgKind::Number;
    bool optional = false;  // only the last argument of a verb may be optional
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::size_t bytes = 0;
    std::string_view choices;
    std::string_view help;
};

// Table rows read better through these than through a designated initializer per field.
constexpr ArgRule number_arg(std::string_view name, std::int64_t min, std::int64_t max,
                             std::string_view help) {
    return {name, ArgKind::Number, false, min, max, 0, {}, help};
}
constexpr ArgRule hex_arg(std::string_view name, std::size_t bytes, std::string_view help) {
    return {name, ArgKind::Hex, false, 0, 0, bytes, {}, help};
}
constexpr ArgRule hex_list_arg(std::string_view name, std::size_t bytes, std::string_view help) {
    return {name, ArgKind::HexList, true, 0, 0, bytes, {}, help};
}
constexpr ArgRule choice_arg(std::string_view name, std::string_view choices, bool optional,
                             std::string_view help) {
    return {name, ArgKind::Choice, optional, 0, 0, 0, choices, help};
}
constexpr ArgRule text_arg(std::string_view name, std::string_view help) {
    return {name, ArgKind::Text, false, 0, 0, 0, {}, help};
}

// Fields in the order the verb tables write them, padding and all.
struct VerbRule {  // NOLINT(clang-analyzer-optin.performance.Padding)
    std::string_view name;
    int id = 0;  // the tool's own code for the verb
    std::span<const ArgRule> args;
    std::string_view summary;  // one line for the verb list
    std::string_view details;  // the rest of `<verb> --help`
    bool library = true;       // calls the library (false: the tool answers it alone)
};

// A tool option that takes a value (`--port 3` or `--port=3`) or, as a flag, none. Fields in
// the order the option tables name them, not packed.
struct OptionRule {         // NOLINT(clang-analyzer-optin.performance.Padding)
    std::string_view name;  // without the dashes
    ArgRule value;
    bool required = false;      // required when the invocation makes calls
    std::string_view fallback;  // shown in help when not required
    bool flag = false;          // takes no value (`--4k`); present or absent
};

struct ToolGrammar {
    std::string_view program;
    std::string_view about;
    std::span<const OptionRule> options;
    std::span<const VerbRule> verbs;
    std::string_view environment = {};  // the help's "Environment:" lines, if any
    // Takes the options of a tool that loads a library and prints its calls: --lib, --json,
    // --keep-going and --message-box. --help and --version every program takes.
    bool library_options = true;
};

}  // namespace cli

// The pure half of a command-line tool: argv in, a parsed invocation or an error out. Nothing
// here touches a library or a device, so every malformed input is refused before anything is
// sent.
//
//   tool [options] VERB ARGS...              one verb
//   tool [options] session VERB ARGS... ...  several verbs run in turn in one process
//   tool --help | tool VERB --help | tool help VERB
//
// Options common to every tool: --json, --lib PATH, --keep-going, --message-box, --version,
// --help; the rest come from the tool's table. An option given twice is refused.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar.h"
#include "cli/text_values.h"

namespace cli {

struct ArgValue {
    std::int64_t number = 0;     // Number, Choice (position in the list)
    Bytes bytes;                 // Hex
    std::vector<Bytes> entries;  // HexList
    std::string text;            // Text
    bool present = true;         // false for an optional argument left out
};

struct Call {
    const VerbRule* verb = nullptr;
    std::vector<ArgValue> args;  // one per ArgRule of the verb
};

struct Invocation {
    bool help = false;
    const VerbRule* help_verb = nullptr;  // with help: the verb asked about, or none for all
    bool json = false;
    bool keep_going = false;   // a session goes on after a failed call
    bool message_box = false;  // the library's messages as its own boxes, not on stderr
    bool version = false;      // print the version and stop
    std::string library;       // --lib, empty for the default beside the tool
    std::map<std::string, ArgValue, std::less<>> options;  // the tool's own options, by name
    std::vector<Call> calls;
};

struct ParseResult {
    std::optional<Invocation> invocation;
    std::string error;  // set when invocation is empty
};

ParseResult parse(const ToolGrammar& tool, const std::vector<std::string_view>& argv);

const VerbRule* find_verb(const ToolGrammar& tool, std::string_view name);

}  // namespace cli

// The controller tool's command line: its options, its verbs and how a parsed verb becomes
// library calls. Pure: nothing here opens a port.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/parser.h"
#include "controller/command_table.h"

namespace ventrix_cli {

// A verb's id is the command it calls, as the command table numbers it; this verb lists serial
// ports instead: answered by the tool, no library call.
inline constexpr int kPortsVerb = 100;
static_assert(kPortsVerb >= static_cast<int>(ventrix::kCommandCount));

// The most entries one list download may carry; longer lists take several calls.
inline constexpr std::size_t kListChunk = ventrix::kMaxListEntries;

const cli::ToolGrammar& tool_grammar();

// One call of an export, with the arguments it takes after port and address.
struct Request {
    ventrix::CommandId function = ventrix::CommandId::GetRcdTotalNum;  // an exported command
    int index = 0;         // GetRcdByIndex, DelRcdByIndex
    cli::Bytes data;       // AddList: the entries, 4 bytes each; SetTime: the 7 time bytes
    int count = 0;         // AddList: entries in data
    std::size_t part = 1;  // AddList: which call of how many
    std::size_t parts = 1;
};

// The calls a parsed verb makes: one, or for a long list one per chunk of at most kListChunk
// entries.
std::vector<Request> plan(const cli::Call& call);

}  // namespace ventrix_cli

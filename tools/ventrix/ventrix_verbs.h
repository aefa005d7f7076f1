// The controller tool's command line: its options, its verbs and how a parsed verb becomes
// library calls. Pure: nothing here opens a port.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/common/cli_parser.h"

namespace ventrix_cli {

// One per export of the controller library.
enum class Export {
    TotalNum,
    RcdByIndex,
    RecentRcd,
    DelRcdByIndex,
    DelAllRcd,
    AddList,
    ClearUpList,
    SetTime,
    DelAllFlash,
    SysDeInit,
};

// The verb that lists serial ports: answered by the tool, no library call.
inline constexpr int kPortsVerb = 100;

// The most entries one list download may carry; longer lists take several calls.
inline constexpr std::size_t kListChunk = 50;

const cli::ToolSpec& tool_spec();

// One call of an export, with the arguments it takes after port and address.
struct Request {
    Export function = Export::TotalNum;
    int index = 0;         // RcdByIndex, DelRcdByIndex
    cli::Bytes data;       // AddList: the entries, 4 bytes each; SetTime: the 7 time bytes
    int count = 0;         // AddList: entries in data
    std::size_t part = 1;  // AddList: which call of how many
    std::size_t parts = 1;
};

// The calls a parsed verb makes: one, or for a long list one per chunk of at most 50 entries.
std::vector<Request> plan(const cli::Call& call);

}  // namespace ventrix_cli

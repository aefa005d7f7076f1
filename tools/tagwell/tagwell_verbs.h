// The card reader tool's command line: its options and its verbs. Pure.
#pragma once

#include "cli/parser.h"

namespace tagwell_cli {

enum class Verb {
    GetGuid,
    LoadKey,
    ReadChar,
    WriteChar,
    ChangePassA,
    GetInfor,
    // Control calls of the simulated reader, resolved by name from the loaded vendor library.
    SimInsert,
    SimRemove,
    SimReturn,
    SimUnplug,
    SimPlug,
    SimBlock,
    SimLog,
};

const cli::ToolGrammar& tool_grammar();

inline bool is_simulator_verb(Verb verb) {
    return verb >= Verb::SimInsert;
}

}  // namespace tagwell_cli

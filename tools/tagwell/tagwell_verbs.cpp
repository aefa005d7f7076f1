#include "tools/tagwell/tagwell_verbs.h"

#include "reader/tagwell.h"

namespace tagwell_cli {

namespace {

using cli::ArgRule;

constexpr ArgRule kSector = cli::number_arg("sector", 0, 255, "sector number");
// 255 is the largest 8-bit number. With four blocks to a sector it is also the trailer of sector
// 63 (63 * 4 + 3 = 255), while sector 64 would need block 259; hence the lower limit in kNewKey.
constexpr ArgRule kBlockNumber = cli::number_arg("block", 0, 255, "block number");
constexpr ArgRule kSectorKey[] = {kSector,
                                  cli::hex_arg("key", TAGWELL_KEY_SIZE, "the sector's 6-byte key")};
constexpr ArgRule kBlock[] = {kBlockNumber};
constexpr ArgRule kBlockData[] = {
    kBlockNumber, cli::hex_arg("data", TAGWELL_BLOCK_SIZE, "the 16 bytes to write")};
// Trailer blocks of sectors above 63 lie beyond the 8-bit block number.
constexpr ArgRule kNewKey[] = {cli::number_arg("sector", 0, 63, "sector number"),
                               cli::hex_arg("key", TAGWELL_KEY_SIZE, "the new 6-byte key A")};
constexpr ArgRule kCard[] = {
    cli::hex_arg("uid", TAGWELL_SERIAL_SIZE, "the card's 4-byte serial"),
    cli::choice_arg("size", "1k|4k", true, "card layout, 1k unless given")};

// A scoped enum does not turn into an int by itself, and the rules store a plain int.
constexpr int id(Verb v) {
    return static_cast<int>(v);
}

constexpr std::string_view kSimNote =
    "Works only with the simulated reader (sim/), whose control calls the loaded vendor\n"
    "library must export; its state lives in this process, so run it in one session with\n"
    "the calls it prepares, e.g.  tagwell-cli session sim-insert 12345678 guid";

// A new verb needs a value in Verb, a row here and, if it calls the card reader library, a row in
// the runner's kExports. Simulator verbs must stay from SimInsert on in the enum, since
// is_simulator_verb compares by order; the order of the rows here does not affect that.
constexpr cli::VerbRule kVerbs[] = {
    {"guid",
     id(Verb::GetGuid),
     {},
     "find the card and read its 4-byte serial",
     "The serial is printed in the order the library delivers it (least significant byte\n"
     "first), which is the order a list entry for the controller takes."},
    {"load-key", id(Verb::LoadKey), kSectorKey, "store a sector key in the reader",
     "The library searches for the card first; the key is stored whether or not one is found."},
    {"read", id(Verb::ReadChar), kBlock, "read a 16-byte block", ""},
    {"write", id(Verb::WriteChar), kBlockData, "write a 16-byte block",
     "Sector trailers (blocks 3, 7, 11, ...) are written like any other block."},
    {"change-key", id(Verb::ChangePassA), kNewKey, "replace a sector's key A",
     "Writes the sector trailer: the new key A, access bytes FF 07 80 69 and the transport\n"
     "key B. The sector is opened with the key the reader holds for it (load-key)."},
    {"info", id(Verb::GetInfor), {}, "read the reader's information", ""},
    {"sim-insert", id(Verb::SimInsert), kCard, "simulator: put a new card in the field", kSimNote},
    {"sim-remove", id(Verb::SimRemove), {}, "simulator: take the card out of the field", kSimNote},
    {"sim-return", id(Verb::SimReturn), {}, "simulator: put the removed card back", kSimNote},
    {"sim-unplug", id(Verb::SimUnplug), {}, "simulator: unplug the reader", kSimNote},
    {"sim-plug", id(Verb::SimPlug), {}, "simulator: plug the reader back in", kSimNote},
    {"sim-block", id(Verb::SimBlock), kBlock, "simulator: the card's raw block, keys included",
     kSimNote},
    {"sim-log",
     id(Verb::SimLog),
     {},
     "simulator: the reader calls since the last sim-log",
     kSimNote},
};

// The runner's prepare finds this option by the name "vendor" and takes its value as text, so the
// two spellings must match.
constexpr cli::OptionRule kOptions[] = {
    {"vendor", cli::text_arg("path", "load this mwrf32 first (e.g. the simulated reader in sim/)"),
     false, ""},
};

const cli::ToolGrammar kTool{
    "tagwell-cli",
    "tagwell-cli: calls the card reader library's exports from the command line.",
    kOptions,
    kVerbs,
    "  TAGWELL_TRACE   a file the library appends each call's events to (\"debug\": the\n"
    "                  debugger output on Windows, standard error on Linux); the tool reads a\n"
    "                  failed call's reason from it, and from a file of its own when unset\n"
    "  SIMREADER_DIR   the simulated reader keeps its cards and keys in this bench directory\n",
};

}  // namespace

// Hands out the one constant object by reference; the runner also takes the program name from it.
const cli::ToolGrammar& tool_grammar() {
    return kTool;
}

}  // namespace tagwell_cli

#include "tools/ventrix/ventrix_verbs.h"

#include <array>

namespace ventrix_cli {

namespace {

using cli::ArgRule;

constexpr ArgRule kIndex[] = {cli::number_arg("index", 0, 65535, "record index")};
constexpr ArgRule kEntries[] = {cli::hex_list_arg(
    "entry", VENTRIX_ENTRY_SIZE, "a list entry: 4 bytes, in the order the controller takes them")};
constexpr ArgRule kTime[] = {cli::hex_arg(
    "time", VENTRIX_TIME_SIZE, "the seven clock bytes, passed to the controller unchanged")};

using ventrix::CommandId;

// Table ids are plain ints so that kPortsVerb, which is no CommandId, can sit beside the commands;
// plan() casts them back.
constexpr int id(CommandId e) {
    return static_cast<int>(e);
}

constexpr cli::VerbRule kVerbs[] = {
    {"total", id(CommandId::GetRcdTotalNum), {}, "read the controller's three counters", ""},
    {"record", id(CommandId::GetRcdByIndex), kIndex, "read the 14-byte record at an index", ""},
    {"recent", id(CommandId::GetRecentRcd), {}, "read the most recent 14-byte record", ""},
    {"delete", id(CommandId::DelRcdByIndex), kIndex, "delete the record at an index", ""},
    {"delete-all", id(CommandId::DelAllRcd), {}, "delete every record", ""},
    {"add-list", id(CommandId::AddList), kEntries, "download list entries",
     "A list longer than 50 entries is sent in several calls of at most 50 entries each, in\n"
     "order; each call numbers its entries from 1. No entries sends an empty list."},
    {"clear-list", id(CommandId::ClearUpList), {}, "clear the controller's list", ""},
    {"set-time", id(CommandId::SetTime), kTime, "set the controller's clock",
     "The library sends the seven bytes behind a leading 00 and does not check them."},
    {"erase-flash", id(CommandId::DelAllFlash), {}, "erase the controller's flash store", ""},
    {"deinit",
     id(CommandId::SysDeInit),
     {},
     "de-initialise the controller",
     "A command to the controller; the library itself has nothing to shut down."},
    {"ports",
     kPortsVerb,
     {},
     "list the serial ports a port number can name",
#if defined(_WIN32)
     "The COM devices the system knows (port n is \\\\.\\COM<n>), with what each names.\n"
     "With VENTRIX_PORTS set, also the ports it maps to TCP and the entries it refuses,\n"
     "each with why. Needs no --port; loads no library.",
#else
     "The COM<n> names in the device directory ($VENTRIX_DEVICE_DIR or /dev) with their\n"
     "targets, then the serial devices /dev/ttyS*, ttyUSB*, ttyACM* and serial/by-id/*.\n"
     "With VENTRIX_PORTS set, also the ports it maps to TCP and the entries it refuses,\n"
     "each with why. Needs no --port; loads no library.",
#endif
     false},
};

// The port range is written once per platform branch, so a change to it has to be made in both.
constexpr cli::OptionRule kOptions[] = {
#if defined(_WIN32)
    {"port",
     cli::number_arg("n", 0, 255, "serial port: n opens \\\\.\\COM<n>, so COM10 and up work too"),
     true, ""},
#else
    {"port",
     cli::number_arg("n", 0, 255,
                     "serial port: n opens <dir>/COM<n>, <dir> being $VENTRIX_DEVICE_DIR or /dev"),
     true, ""},
#endif
    {"addr", cli::number_arg("a", 0, 255, "controller address"), false, "1"},
};

const cli::ToolGrammar kTool{
    "ventrix-cli",
    "ventrix-cli: calls the controller library's exports from the command line.",
    kOptions,
    kVerbs,
    "  VENTRIX_PORTS   COMn=tcp://HOST:PORT or COMn=rfc2217://HOST:PORT entries, separated by\n"
    "                  ';': those ports reach a serial device server over TCP instead (the\n"
    "                  library reads it at every call; `ports` lists what it maps and refuses)\n"
    "  VENTRIX_TRACE   a file the library appends each call's events to (\"debug\": the\n"
    "                  debugger output on Windows, standard error on Linux); the tool reads a\n"
    "                  failed call's reason from it, and from a file of its own when unset\n",
};

// Splits the entries into consecutive chunks, keeping their order. With a chunk of 50, 120 entries
// give three requests holding 50, 50 and 20.
std::vector<Request> plan_list(const std::vector<cli::Bytes>& entries) {
    // Rounds up: (120 + 49) / 50 is 3. An empty list would round to 0 and send nothing, so it is
    // forced to one request with count 0.
    const std::size_t parts = entries.empty() ? 1 : (entries.size() + kListChunk - 1) / kListChunk;
    std::vector<Request> requests;
    for (std::size_t part = 0; part < parts; ++part) {
        Request request;
        request.function = CommandId::AddList;
        request.part = part + 1;
        request.parts = parts;
        // The first bound stops a short last chunk: part 2 starts at 100 and ends at 119, not 149.
        for (std::size_t i = part * kListChunk; i < entries.size() && i < (part + 1) * kListChunk;
             ++i) {
            request.data.insert(request.data.end(), entries[i].begin(), entries[i].end());
            ++request.count;
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace

const cli::ToolGrammar& tool_grammar() {
    return kTool;
}

// Expects a verb other than kPortsVerb, which has no case here and would come back as a request
// naming no command.
std::vector<Request> plan(const cli::Call& call) {
    Request request;
    request.function = static_cast<CommandId>(call.verb->id);
    switch (request.function) {
        case CommandId::GetRcdByIndex:
        case CommandId::DelRcdByIndex:
            // Fits an int, as kIndex limits the number to 65535.
            request.index = static_cast<int>(call.args[0].number);
            break;
        case CommandId::AddList:
            return plan_list(call.args[0].entries);
        case CommandId::SetTime:
            request.data = call.args[0].bytes;
            break;
        default:
            break;
    }
    return {request};
}

}  // namespace ventrix_cli

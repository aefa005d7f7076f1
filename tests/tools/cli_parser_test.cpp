// The tools' command lines: what each accepted input parses to, and the message each refused
// one gets (nothing is sent for those). Inputs are written as the shell would split them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/parser.h"
#include "cli/text_values.h"
#include "cli/usage.h"
#include "tools/tagwell/tagwell_verbs.h"
#include "tools/ventrix/ventrix_verbs.h"

namespace {

// Feeds command lines to the parsers of both tools and checks either the invocation that comes
// back or the error text. A line passes through split and parse_line; describe flattens an
// accepted result into one string, so that a table row can state the whole outcome, and check
// makes the comparison. Later tests go beyond the tables: to version and help requests, to the way
// refused text is echoed, and to the requests that plan builds from a parsed call.
std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Any run of whitespace separates words and quotes mean nothing, so an argument that is empty
    // or holds a space or line break cannot be written this way.
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// The words live in the caller's storage because parse receives only views of them. Storage must
// stay unchanged for as long as anything in the result may still refer to those views; filling it
// for another line invalidates them.
cli::ParseResult parse_line(const cli::ToolGrammar& tool, const std::string& line,
                            std::vector<std::string>& storage) {
    storage = split(line);
    return cli::parse(tool, std::vector<std::string_view>(storage.begin(), storage.end()));
}

// A parsed invocation in one line: "port=3 addr=1 | record 5 | add-list [12345678 ...]".
std::string describe(const cli::Invocation& inv) {
    std::ostringstream text;
    // Options appear in the order inv.options holds them, not as typed: "--port 3 total" gives
    // "addr=1 port=3". An empty text means the value is numeric, so the number is printed instead.
    for (const auto& [name, value] : inv.options) {
        text << name << "=";
        if (value.text.empty()) {
            text << value.number << " ";
        } else {
            text << value.text << " ";
        }
    }
    // Flags have a fixed order here, whatever the order on the command line, and one that is off
    // leaves no trace. A row that sets several must list json, keep-going, message-box and then
    // lib.
    text << (inv.json ? "json " : "") << (inv.keep_going ? "keep-going " : "")
         << (inv.message_box ? "message-box " : "");
    if (!inv.library.empty()) {
        text << "lib=" << inv.library << " ";
    }
    text << "|";
    for (const auto& call : inv.calls) {
        text << " " << call.verb->name;
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            const cli::ArgValue& a = call.args[i];
            // The value does not say which of its fields counts; the rule at the same position in
            // the verb does. This relies on args never being longer than the verb's own list of
            // rules.
            switch (call.verb->args[i].kind) {
                case cli::ArgKind::Number:
                case cli::ArgKind::Choice:
                    // An optional argument left out still has its place in args, with present
                    // false. The dash keeps it apart from a real 0. A choice prints as its
                    // position among the allowed words, so "4k" out of 1k|4k gives 1.
                    if (a.present) {
                        text << " " << a.number;
                    } else {
                        text << " -";
                    }
                    break;
                case cli::ArgKind::Hex:
                    // Hex is compared after decoding, so the case of the input is lost: 9abcdef0
                    // is expected as 9ABCDEF0.
                    text << " " << cli::to_hex(a.bytes);
                    break;
                case cli::ArgKind::HexList:
                    // The brackets are printed even for an empty list, so add-list with no entries
                    // reads "add-list []" and cannot be mistaken for a verb without a list.
                    text << " [";
                    for (std::size_t e = 0; e < a.entries.size(); ++e) {
                        text << (e > 0 ? " " : "") << cli::to_hex(a.entries[e]);
                    }
                    text << "]";
                    break;
                case cli::ArgKind::Text:
                    text << " " << a.text;
                    break;
            }
        }
        // Each call is closed by its own bar, which shows where a session moved on to the next
        // verb.
        text << " |";
    }
    return text.str();
}

struct Case {
    const char* line;
    const char* expected;  // the description when accepted, a part of the message when refused
};

// A fatal assertion returns from this function alone, so the loops over the tables go on to the
// next row after a failure. The trace is needed to name the row, since every row fails at the same
// source line.
void check(const cli::ToolGrammar& tool, const Case& c, bool accepted) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> storage;
    const cli::ParseResult r = parse_line(tool, c.line, storage);
    if (accepted) {
        ASSERT_TRUE(r.invocation.has_value()) << r.error;
        EXPECT_EQ(describe(*r.invocation), c.expected);
    } else {
        // The message is built only when the assertion fails, which is exactly when there is an
        // invocation to dereference.
        ASSERT_FALSE(r.invocation.has_value()) << describe(*r.invocation);
        // Only a part of the message has to match, so a row can pin the telling words and leave
        // the rest of the wording free.
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
    }
}

// Rows without --addr still expect addr=1, the default the parser fills in. Options may follow the
// verb as well as precede it, and 0, 255 and 65535 are the ends of the accepted ranges.
const Case kVentrixAccepted[] = {
    {"--port 3 total", "addr=1 port=3 | total |"},
    {"--port=3 --addr 2 record 5", "addr=2 port=3 | record 5 |"},
    {"record 0x1234 --port 3", "addr=1 port=3 | record 4660 |"},
    {"--port 0 --addr 255 delete 65535", "addr=255 port=0 | delete 65535 |"},
    {"--json --port 3 delete-all", "addr=1 port=3 json | delete-all |"},
    {"--port 3 set-time 24030108000005", "addr=1 port=3 | set-time 24030108000005 |"},
    {"--port 3 add-list 12345678 9abcdef0", "addr=1 port=3 | add-list [12345678 9ABCDEF0] |"},
    {"--port 3 add-list", "addr=1 port=3 | add-list [] |"},
    {"--port 3 --lib ./Ventrix.dll recent", "addr=1 port=3 lib=./Ventrix.dll | recent |"},
    {"--port 3 session total recent record 5 clear-list erase-flash deinit",
     "addr=1 port=3 | total | recent | record 5 | clear-list | erase-flash | deinit |"},
    // In a session a list ends at the next verb.
    {"--port 3 --keep-going session add-list 11111111 22222222 clear-list",
     "addr=1 port=3 keep-going | add-list [11111111 22222222] | clear-list |"},
    // Listing ports calls no library, so it needs no port.
    {"ports", "addr=1 | ports |"},
    {"--message-box --port 9 total", "addr=1 port=9 message-box | total |"},
};

// Many rows sit one step outside a limit: 65536, 256, and 13 or 15 digits where 14 are due. The
// very long number must be reported as out of range, not wrap round to a valid index. In "session
// record delete 4" the next verb's name ends the arguments of record, so its index is missing
// rather than malformed.
const Case kVentrixRefused[] = {
    {"--port 3", "no verb given"},
    {"--port 3 totl", "unknown verb 'totl'"},
    {"total", "--port is required"},
    {"--port 3 total now", "total: unexpected argument 'now'"},
    {"--port 3 record", "record: missing <index>"},
    {"--port 3 record 5 6", "record: unexpected argument '6'"},
    {"--port 3 record 65536", "'65536' is out of range: expected a number from 0 to 65535"},
    {"--port 3 record -1", "expected a number from 0 to 65535, got '-1'"},
    {"--port 3 record 12abc", "got '12abc'"},
    {"--port 3 record 0x", "got '0x'"},
    {"--port 3 record 99999999999999999999999", "is out of range"},
    {"--port 256 total", "--port: '256' is out of range"},
    {"--port three total", "--port: expected a number"},
    {"--port", "--port needs a value"},
    {"--port 3 --addr 300 total", "--addr: '300' is out of range"},
    {"--port 3 --speed 9600 total", "unknown option '--speed'"},
    {"--json=yes --port 3 total", "--json takes no value"},
    {"--port 3 set-time 2403010800000", "expected 14 hex digits (7 bytes), got 13 digits"},
    {"--port 3 set-time 240301080000050", "got 15 digits"},
    {"--port 3 set-time 24030108000G05", "not a hex digit: 'G'"},
    {"--port 3 set-time", "set-time: missing <time>"},
    {"--port 3 add-list 1234567", "add-list: entry 1: expected 8 hex digits (4 bytes)"},
    {"--port 3 add-list 12345678 12-45678", "entry 2: expected 8 hex digits"},
    {"--port 3 session", "session: no verbs given"},
    {"--port 3 session total bogus", "unknown verb 'bogus'"},
    {"--port 3 session record delete 4", "record: missing <index>"},
    // A second value would silently replace the first.
    {"--port 3 --port 4 total", "--port is given more than once"},
    {"--port=3 --addr 1 --addr=2 total", "--addr is given more than once"},
    {"--port 3 --lib a.so --lib=b.so total", "--lib is given more than once"},
    {"--port 3 --lib= total", "--lib needs a file name"},
    {"--version=1", "--version takes no value"},
};

// These descriptions start at the bar or at vendor, because this grammar adds no default options
// such as addr. Block 255 and sector 63 are the highest values accepted.
const Case kTagwellAccepted[] = {
    {"guid", "| guid |"},
    {"load-key 1 FFFFFFFFFFFF", "| load-key 1 FFFFFFFFFFFF |"},
    {"read 255", "| read 255 |"},
    {"write 4 00112233445566778899aabbccddeeff", "| write 4 00112233445566778899AABBCCDDEEFF |"},
    {"change-key 63 A0A1A2A3A4A5", "| change-key 63 A0A1A2A3A4A5 |"},
    {"--vendor sim/mwrf32.dll info", "vendor=sim/mwrf32.dll | info |"},
    {"sim-insert 12345678 4k", "| sim-insert 12345678 1 |"},
    // An optional argument left out is not taken from the next verb.
    {"session sim-insert 12345678 guid load-key 1 FFFFFFFFFFFF read 4",
     "| sim-insert 12345678 - | guid | load-key 1 FFFFFFFFFFFF | read 4 |"},
};

// Arguments are matched by position: a key given alone is judged as the sector and refused as a
// number. --port is unknown here although the other tool requires it, since each grammar has its
// own options.
const Case kTagwellRefused[] = {
    {"load-key 1 FFFFFFFFFF", "key: expected 12 hex digits (6 bytes), got 10 digits"},
    {"load-key 256 FFFFFFFFFFFF", "sector: '256' is out of range"},
    {"load-key FFFFFFFFFFFF", "sector: expected a number from 0 to 255, got 'FFFFFFFFFFFF'"},
    {"load-key 1", "load-key: missing <key>"},
    {"read 256", "block: '256' is out of range"},
    {"write 4 00112233445566778899AABBCCDDEE", "expected 32 hex digits (16 bytes), got 30"},
    {"write 4", "write: missing <data>"},
    {"change-key 64 A0A1A2A3A4A5", "'64' is out of range: expected a number from 0 to 63"},
    {"sim-insert 12345678 2k", "expected one of 1k|4k, got '2k'"},
    {"session read guid", "read: missing <block>"},
    {"guid --port 3", "unknown option '--port'"},
};

TEST(VentrixCommandLine, AcceptedInputsParseToTheirCalls) {
    for (const Case& c : kVentrixAccepted) {
        check(ventrix_cli::tool_grammar(), c, true);
    }
}

TEST(VentrixCommandLine, MalformedInputsAreRefusedWithAClearMessage) {
    for (const Case& c : kVentrixRefused) {
        check(ventrix_cli::tool_grammar(), c, false);
    }
}

TEST(TagwellCommandLine, AcceptedInputsParseToTheirCalls) {
    for (const Case& c : kTagwellAccepted) {
        check(tagwell_cli::tool_grammar(), c, true);
    }
}

TEST(TagwellCommandLine, MalformedInputsAreRefusedWithAClearMessage) {
    for (const Case& c : kTagwellRefused) {
        check(tagwell_cli::tool_grammar(), c, false);
    }
}

// A program of options alone, without the library tools' options (as the simulator is).
constexpr cli::OptionRule kServerOptions[] = {
    {"log", cli::text_arg("file", "a log"), false, ""},
    {"pace", cli::text_arg("", "paced"), false, "", true},
};
const cli::ToolGrammar kServer{"server", "a server", kServerOptions, {}, {}, false};

const Case kServerAccepted[] = {
    {"", "|"},
    {"--pace --log a", "log=a pace=0 |"},
    {"--log=a --pace", "log=a pace=0 |"},
};

const Case kServerRefused[] = {
    {"serve", "unexpected argument 'serve' (see --help)"},
    {"--pace help", "unexpected argument 'help'"},
    {"--json", "unknown option '--json'"},
    {"--lib x.so", "unknown option '--lib'"},
    {"--keep-going", "unknown option '--keep-going'"},
    {"--pace=1", "--pace takes no value"},
    {"--log", "--log needs a value"},
    {"--log a --log=b", "--log is given more than once"},
};

TEST(OptionsOnlyCommandLine, TakesItsOptionsInAnyOrderAndNoWord) {
    for (const Case& c : kServerAccepted) {
        check(kServer, c, true);
    }
    for (const Case& c : kServerRefused) {
        check(kServer, c, false);
    }
    for (const char* line : {"--help", "-h --pace", "--version"}) {
        std::vector<std::string> storage;
        const auto r = parse_line(kServer, line, storage);
        ASSERT_TRUE(r.invocation.has_value()) << line << ": " << r.error;
        EXPECT_TRUE(r.invocation->help || r.invocation->version) << line;
    }
}

// --version stands alone: no verb, no --port, whatever else the line holds.
TEST(CommandLineVersion, AnsweredBeforeAnythingElseIsChecked) {
    // A bare "total" is refused for want of --port, so its acceptance here shows that --version
    // wins both before and after a verb.
    for (const char* line : {"--version", "--version total", "total --version --json"}) {
        SCOPED_TRACE(line);
        std::vector<std::string> storage;
        const auto r = parse_line(ventrix_cli::tool_grammar(), line, storage);
        ASSERT_TRUE(r.invocation.has_value()) << r.error;
        EXPECT_TRUE(r.invocation->version);
    }
}

// What a refused line echoes back is short and holds no control characters, however long or
// strange the argument was.
TEST(CommandLineEcho, RefusedArgumentsAreCutAndEscaped) {
    const std::string huge(std::size_t{100} * 1024, 'x');
    // The same 100 KiB word is tried as a verb, as an option name and as a number, since each is
    // refused with a different message. It holds no whitespace, so split keeps it whole.
    const std::string lines[] = {"--port 3 " + huge, "--port 3 --" + huge + " total",
                                 "--port 3 record " + huge};
    for (const std::string& line : lines) {
        std::vector<std::string> storage;
        const auto r = parse_line(ventrix_cli::tool_grammar(), line, storage);
        ASSERT_FALSE(r.invocation.has_value());
        // The bound covers the entire message, not just the quoted part. On failure only the first
        // 300 bytes are printed, so that a broken cut does not flood the test log.
        EXPECT_LT(r.error.size(), 200u) << r.error.substr(0, 300);
        // The ellipsis must stand directly before the closing quote, which shows that the argument
        // was cut and the quotation still closed.
        EXPECT_NE(r.error.find("xxx\u2026'"), std::string::npos) << r.error.substr(0, 300);
    }
    // This list is built by hand because split would break the word at the carriage return and
    // line feed. The views refer to string literals, so no storage is needed.
    const std::vector<std::string_view> argv = {"--port", "3", "tot\x1b[2J\r\nal"};
    const auto r = cli::parse(ventrix_cli::tool_grammar(), argv);
    ASSERT_FALSE(r.invocation.has_value());
    EXPECT_NE(r.error.find("unknown verb 'tot\\x1B[2J\\x0D\\nal'"), std::string::npos) << r.error;
}

TEST(EchoedText, EscapesControlsAndCutsOnACharacterBoundary) {
    struct Echo {
        std::string in;
        std::string out;
    };
    const std::string sixty(60, 'a');
    // The limit is 60 bytes of plain text, with the ellipsis on top: sixty passes unchanged, while
    // one more letter leaves 60 and adds the mark. The string with a zero byte is given its
    // length, 13, because construction from the pointer alone would stop after "nul".
    const Echo kCases[] = {
        {"plain text", "plain text"},
        {"tab\tnew\nline", "tab\\tnew\\nline"},
        {std::string("nul\0bel\a del\x7f", 13), "nul\\x00bel\\x07 del\\x7F"},
        {"UTF-8 stays: 打开串口", "UTF-8 stays: 打开串口"},
        {sixty, sixty},
        {sixty + "b", sixty + "\u2026"},
        // 58 bytes, then a 3-byte character across the limit: cut before it, not inside.
        {std::string(58, 'a') + "打开", std::string(58, 'a') + "\u2026"},
    };
    for (const Echo& e : kCases) {
        EXPECT_EQ(cli::echoed(e.in), e.out) << e.in;
    }
}

// Every verb answers --help (and `help VERB`) with its own usage, even without --port.
TEST(CommandLineHelp, EveryVerbHasItsHelp) {
    for (const cli::ToolGrammar* tool :
         {&ventrix_cli::tool_grammar(), &tagwell_cli::tool_grammar()}) {
        const std::string general = cli::tool_help(*tool);
        // The reference matters: help_verb is compared by address below, so verb must be the
        // grammar's own element and not a copy.
        for (const cli::VerbRule& verb : tool->verbs) {
            SCOPED_TRACE(verb.name);
            const std::string name(verb.name);
            for (const std::string& line : {name + " --help", cli::concat({"help ", name})}) {
                std::vector<std::string> storage;
                const auto r = parse_line(*tool, line, storage);
                ASSERT_TRUE(r.invocation.has_value()) << r.error;
                EXPECT_TRUE(r.invocation->help);
                EXPECT_EQ(r.invocation->help_verb, &verb);
            }
            const std::string usage = cli::usage_line(verb);
            // Both help texts must contain the line usage_line builds, so a verb missing from the
            // general help, or described differently there, fails.
            EXPECT_NE(cli::verb_help(*tool, verb).find(usage), std::string::npos);
            EXPECT_NE(general.find(usage), std::string::npos);
        }
    }
}

cli::Call parsed_list(std::size_t entries, std::vector<std::string>& storage) {
    std::string line = "--port 3 add-list";
    for (std::size_t i = 0; i < entries; ++i) {
        char entry[16];
        // Entries count up from A0000000, so the 51st is A0000032. As no two are alike, a lost,
        // repeated or misplaced entry shows when the data is compared.
        std::snprintf(entry, sizeof entry, " %08zX", 0xA0000000 + i);
        line += entry;
    }
    auto r = parse_line(ventrix_cli::tool_grammar(), line, storage);
    // A fatal assertion cannot be used in a function that returns a value. After a failure an
    // empty call is returned instead, and the caller checks its verb before planning.
    EXPECT_TRUE(r.invocation.has_value()) << r.error;
    return r.invocation ? r.invocation->calls.at(0) : cli::Call{};
}

// A list is sent in calls of at most 50 entries, in order, each numbered as part i of n.
TEST(VentrixListDownload, LongListsAreSplitIntoCallsOfAtMostFifty) {
    struct Split {
        std::size_t entries;
        std::vector<int> counts;
    };
    // An empty list still makes one request, with count 0, rather than none. 50 and 51 lie on
    // either side of the split, and 120 gives 50, 50 and 20.
    const Split kSplits[] = {
        {0, {0}},
        {1, {1}},
        {50, {50}},
        {51, {50, 1}},
        {100, {50, 50}},
        {120, {50, 50, 20}},
        {255, {50, 50, 50, 50, 50, 5}},
    };
    for (const Split& s : kSplits) {
        SCOPED_TRACE(s.entries);
        std::vector<std::string> storage;
        const cli::Call call = parsed_list(s.entries, storage);
        ASSERT_NE(call.verb, nullptr);
        const auto requests = ventrix_cli::plan(call);
        // This must be fatal, because the loop below uses the request's index to read s.counts.
        ASSERT_EQ(requests.size(), s.counts.size());
        cli::Bytes sent;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].function, ventrix::CommandId::AddList);
            EXPECT_EQ(requests[i].count, s.counts[i]);
            // Each entry takes 4 bytes, so the last request of a 120-entry list carries 80. Parts
            // are numbered from 1, which makes it part 3 of 3.
            EXPECT_EQ(requests[i].data.size(), 4u * static_cast<std::size_t>(s.counts[i]));
            EXPECT_EQ(requests[i].part, i + 1);
            EXPECT_EQ(requests[i].parts, requests.size());
            sent.insert(sent.end(), requests[i].data.begin(), requests[i].data.end());
        }
        cli::Bytes given;
        for (const auto& entry : call.args[0].entries) {
            given.insert(given.end(), entry.begin(), entry.end());
        }
        // The counts alone would not reveal entries swapped or sent twice; joining the data of all
        // requests and comparing it with the parsed entries does.
        EXPECT_EQ(sent, given);
    }
}

TEST(VentrixPlan, EachVerbCallsItsExportWithItsArguments) {
    std::vector<std::string> storage;
    const auto r =
        parse_line(ventrix_cli::tool_grammar(),
                   "--port 3 session record 4660 delete 7 set-time 0102030405060A total", storage);
    ASSERT_TRUE(r.invocation.has_value()) << r.error;
    using ventrix::CommandId;
    const auto& calls = r.invocation->calls;
    // Fatal, since the four calls are then read by index, in the order they were typed.
    ASSERT_EQ(calls.size(), 4u);
    const auto record = ventrix_cli::plan(calls[0]);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].function, CommandId::GetRcdByIndex);
    EXPECT_EQ(record[0].index, 0x1234);
    // With at, an empty plan throws and fails the test instead of reading past the end.
    EXPECT_EQ(ventrix_cli::plan(calls[1]).at(0).function, CommandId::DelRcdByIndex);
    EXPECT_EQ(ventrix_cli::plan(calls[1]).at(0).index, 7);
    // Digit pairs become bytes as hex, not as decimal numbers: the closing "0A" is 0x0A, and 14
    // digits give 7 bytes.
    EXPECT_EQ(ventrix_cli::plan(calls[2]).at(0).data,
              (cli::Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A}));
    EXPECT_EQ(ventrix_cli::plan(calls[3]).at(0).function, CommandId::GetRcdTotalNum);
}

}  // namespace

// What the tools tell a person when something is wrong: why a library did not load, why a call
// failed (from the library's trace), and which ports there are.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/load_failure.h"
#include "tools/common/trace_reason.h"
#include "tools/ventrix/serial_ports.h"

namespace {

using cli::LoadCause;

// Checks the functions that turn raw facts into words for a person, using values written here, so
// no library is loaded and no port is opened. Hand-built file heads go to image_bits, which tells
// a file's word size. Load errors go through two steps: windows_load_failure or posix_load_failure
// settles the cause, then load_failure_message puts it into a sentence. Trace text goes to
// trace_reason, which picks out one process's lines for one library and returns the reason, or an
// empty string when there is none to tell. The last test filters and sorts device names.
std::vector<std::uint8_t> elf_head(std::uint8_t elf_class) {
    std::vector<std::uint8_t> head(64, 0);
    head[0] = 0x7F;
    head[1] = 'E';
    head[2] = 'L';
    head[3] = 'F';
    head[4] = elf_class;
    return head;
}

// Builds just enough of a PE file to be recognised. The vector starts as zeros, which also
// supplies the two zero bytes that end the PE signature and the upper bytes of the header offset.
std::vector<std::uint8_t> pe_head(std::uint16_t machine) {
    std::vector<std::uint8_t> head(512, 0);
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3C] = 0x80;  // the PE header's offset
    head[0x80] = 'P';
    head[0x81] = 'E';
    // The machine number follows the four signature bytes, low byte first: 0x8664 is stored as 64
    // 86.
    head[0x84] = static_cast<std::uint8_t>(machine & 0xFF);
    head[0x85] = static_cast<std::uint8_t>(machine >> 8);
    return head;
}

TEST(ImageBits, TellsThirtyTwoFromSixtyFourBitImages) {
    EXPECT_EQ(cli::image_bits(elf_head(1)), 32);
    EXPECT_EQ(cli::image_bits(elf_head(2)), 64);
    EXPECT_EQ(cli::image_bits(pe_head(0x014C)), 32);
    EXPECT_EQ(cli::image_bits(pe_head(0x8664)), 64);
    EXPECT_EQ(cli::image_bits(pe_head(0x01C4)), 0);  // ARM Thumb-2: neither build's
    // Not images, or cut short: a PE offset beyond the bytes read must not be followed.
    auto far = pe_head(0x014C);
    // Makes the offset 0xFFF0, or 65520, far past the 512 bytes in the vector. The rest of the
    // head stays valid, so only a bounds check can give the 0 expected below.
    far[0x3C] = 0xF0;
    far[0x3D] = 0xFF;
    const std::string text = "hello\n";
    EXPECT_EQ(cli::image_bits(far), 0);
    EXPECT_EQ(cli::image_bits(std::vector<std::uint8_t>(text.begin(), text.end())), 0);
    // Two bytes pass for the start of a PE file but end long before the offset field at 0x3C, so
    // that field's presence must be checked before it is read.
    EXPECT_EQ(cli::image_bits(std::vector<std::uint8_t>{'M', 'Z'}), 0);
    EXPECT_EQ(cli::image_bits({}), 0);
}

// One row of input and outcome. A bits value of 0 means that the file's word size could not be
// told, either because the file is absent or because it is not an image.
struct WindowsCase {
    unsigned long error;
    const char* words;  // part of the message
    int bits;
    bool exists;
    LoadCause cause;
};

TEST(LoadFailure, WindowsErrorsAreNamedInWords) {
    // The error number alone does not settle the cause. 126 splits on whether the file exists, and
    // 193 on bits: 64 means a build for other programs, 0 means no library at all.
    const WindowsCase kCases[] = {
        {2, "the file does not exist", 0, false, LoadCause::FileMissing},
        // Windows says 126 both for the file and for what it imports: the file decides.
        {126, "the file does not exist", 0, false, LoadCause::FileMissing},
        {126, "a library it needs is missing: mwrf32.dll", 32, true, LoadCause::DependencyMissing},
        {193, "built for 64-bit programs", 64, true, LoadCause::OtherArchitecture},
        {193, "not a library", 0, true, LoadCause::NotALibrary},
        {5, "the system refused it", 32, true, LoadCause::Other},
    };
    for (const WindowsCase& c : kCases) {
        SCOPED_TRACE(c.error);
        // The function takes exists before bits, the reverse of their order in the struct. The
        // import name is passed in every row, but the message is expected to name it where the
        // file exists and error 126 points to a dependency.
        const auto f = cli::windows_load_failure(
            c.error, c.exists, c.bits, "%1 is not a valid Win32 application.\r\n", "mwrf32.dll");
        EXPECT_EQ(f.cause, c.cause);
        // The 32 is the word size of the tool itself, against which the file's 64 is a mismatch.
        const std::string message = cli::load_failure_message("Tagwell.dll", f, 32, "tagwell-cli");
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        // The number is kept next to the plain words, so that the system's own error can still be
        // looked up.
        EXPECT_NE(message.find("(error " + std::to_string(c.error) + ": "), std::string::npos)
            << message;
        // FormatMessage's unfilled insert and line end do not reach the person.
        EXPECT_EQ(message.find("%1"), std::string::npos) << message;
        EXPECT_EQ(message.find('\r'), std::string::npos) << message;
    }
}

TEST(LoadFailure, OtherArchitectureNamesTheBuildToUse) {
    const auto f = cli::windows_load_failure(193, true, 64, "", "");
    const std::string message = cli::load_failure_message("x\\Ventrix.dll", f, 32, "ventrix-cli");
#if defined(_WIN32)
    // The advice depends on the platform the test is built for: on Windows the message names the
    // build to use, elsewhere it states the tool's own word size.
    EXPECT_NE(message.find("use the ventrix-cli of the windows-x64 build"), std::string::npos)
        << message;
#else
    EXPECT_NE(message.find("this ventrix-cli is 32-bit"), std::string::npos) << message;
#endif
}

TEST(LoadFailure, DlerrorTextIsKeptAndTold) {
    struct PosixCase {
        const char* dlerror;
        bool exists;
        LoadCause cause;
        const char* words;
    };
    // The first two rows carry the same system text, so whether the file exists decides between
    // them. The name of the missing library is taken from the text before the first colon.
    const PosixCase kCases[] = {
        {"./x.so: cannot open shared object file: No such file or directory", false,
         LoadCause::FileMissing, "the file does not exist"},
        {"libmwrf32.so: cannot open shared object file: No such file or directory", true,
         LoadCause::DependencyMissing, "a library it needs is missing: libmwrf32.so"},
        {"./x.so: wrong ELF class: ELFCLASS32", true, LoadCause::OtherArchitecture,
         "built for 32-bit programs"},
        {"./x.so: invalid ELF header", true, LoadCause::NotALibrary, "not a library"},
        {"./x.so: undefined symbol: foo", true, LoadCause::Other, "the system refused it"},
    };
    for (const PosixCase& c : kCases) {
        SCOPED_TRACE(c.dlerror);
        // Every row passes 32 bits, so the last three causes have to be told apart by the dlerror
        // text.
        const auto f = cli::posix_load_failure(c.dlerror, c.exists, 32);
        EXPECT_EQ(f.cause, c.cause);
        const std::string message = cli::load_failure_message("x.so", f, 64, "ventrix-cli");
        EXPECT_EQ(message.rfind("cannot load 'x.so': ", 0), 0u) << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("(") + c.dlerror + ")"), std::string::npos) << message;
    }
}

TEST(LoadFailure, TheSystemsWordsAreCutAndEscapedToo) {
    // The same 100 KB name goes in twice, inside the dlerror text and as the library's name, so
    // both must be shortened to stay under 400 characters. The escape character would let a file
    // name send commands to the terminal.
    const std::string huge(std::size_t{100} * 1024, 'y');
    const auto f = cli::posix_load_failure("./" + huge + "\x1b[2J: invalid ELF header", true, 0);
    const std::string message = cli::load_failure_message(huge, f, 64, "ventrix-cli");
    EXPECT_LT(message.size(), 400u);
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
}

constexpr long kPid = 4242;

// A user's trace file holds other processes' lines and both libraries'; only ours count.
const std::string kMixedTrace =
    "2026-12-23T19:10:00.120 999 ventrix verdict reply rejected: bad S check byte\n"
    "2026-12-23T19:10:00.123 4242 ventrix call Pelmora_GetRcdTotalNum(port=3, addr=1)\n"
    "2026-12-23T19:10:00.124 4242 tagwell vendor vendor_request_card(handle=257, mode=1) -> 1"
    " (failed)\n"
    "2026-12-23T19:10:00.125 4242 ventrix send 96 34 55 22 01 FF 36 00 00 00 83\n"
    "2026-12-23T19:10:02.125 4242 ventrix receive 3 of 22 bytes: 96 34 55\n"
    "2026-12-23T19:10:02.125 4242 ventrix verdict time-out after 3 of 22 bytes\n"
    "2026-12-23T19:10:02.126 4242 ventrix result Pelmora_GetRcdTotalNum -> 0\n"
    "2026-12-23T19:10:02.127 999 ventrix verdict wrong line from another process\n";

TEST(TraceReason, TakesThisProcesssLinesOfThisLibraryOnly) {
    // Process 999 writes verdicts both before and after ours, so taking the first or the last
    // verdict in the file would give the wrong answer.
    EXPECT_EQ(cli::trace_reason(kMixedTrace, kPid, "ventrix"), "time-out after 3 of 22 bytes");
    EXPECT_EQ(cli::trace_reason(kMixedTrace, kPid, "tagwell"),
              "no card in the field [status 1 from vendor_request_card]");
    // A process with no lines in the trace gets an empty reason, not another process's.
    EXPECT_EQ(cli::trace_reason(kMixedTrace, 1, "ventrix"), "");
}

TEST(TraceReason, OpenFailureFirstThenTheLastVerdictThatIsNotOk) {
    struct Case {
        const char* lines;
        const char* reason;
    };
    // The first field is a bare t in these lines, so the reason must not depend on a valid time. A
    // later ok does not wipe out an earlier rejection, of two failures the last one wins, and
    // carriage returns are dropped. The closing row ends without a newline and still counts.
    const Case kCases[] = {
        {"t 4242 ventrix open-failed \\\\.\\COM3: COM3 is held by another program (error 5)\n"
         "t 4242 ventrix result Pelmora_DelAllRcd -> 0\n",
         "COM3 is held by another program (error 5)"},
        // The device directory may itself hold ": "; the COM name ends the device.
        {"t 4242 ventrix open-failed /tmp/a: b/COM12: COM12 does not exist (error 2)\n",
         "COM12 does not exist (error 2)"},
        {"t 4242 ventrix verdict reply rejected: wrong addressee\r\n"
         "t 4242 ventrix verdict ok\r\n",
         "reply rejected: wrong addressee"},
        {"t 4242 ventrix verdict the controller did not answer within 2 s\n"
         "t 4242 ventrix verdict the line is gone after 5 of 22 bytes\n",
         "the line is gone after 5 of 22 bytes"},
        {"t 4242 ventrix verdict ok\nt 4242 ventrix result Pelmora_DelAllRcd -> 1\n", ""},
        // Lines cut short or not of the format tell nothing, and hurt nothing.
        {"t 4242\nt x ventrix verdict bad\n\n4242 ventrix verdict\nt 4242 ventrix verdict bad"
         " S",
         "bad S"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(cli::trace_reason(c.lines, kPid, "ventrix"), c.reason) << c.lines;
    }
}

// The card reader library's lines for one exported call, as it traces them.
std::string reader_call(std::initializer_list<const char*> vendor_lines) {
    // Each call opens with a close that returns 4, marked expected instead of failed. The same 4
    // means no reader when vendor_query_info returns it, so the number alone cannot decide.
    std::string lines =
        "t 4242 tagwell call RFReadChar(block=4)\n"
        "t 4242 tagwell vendor vendor_close_reader(handle=0) -> 4 (expected: no "
        "connection was left open)\n";
    for (const char* line : vendor_lines) {
        lines += std::string("t 4242 tagwell vendor ") + line + "\n";
    }
    // The result line says failed as well, but its text points to a document. The reason has to
    // come from the vendor lines above it.
    return lines + "t 4242 tagwell result RFReadChar -> 1 (failed: causes in docs/statuses.md)\n";
}

// A successful open returns a handle, here 257, while the other calls return 0 on success. A
// non-zero value is therefore not a failure by itself.
constexpr const char* kOpened = "vendor_open_reader(port=1, baud=9600) -> 257";
constexpr const char* kProbed = "vendor_query_info(handle=257) -> 0";

TEST(TraceReason, ReaderFailuresInWordsWithTheirStatus) {
    // The first member says whether the simulated reader is in use. Its status numbers have known
    // meanings, so the wording can be more exact than for the maker's library.
    const cli::ReaderFacts simulated{true, ""};
    const cli::ReaderFacts maker{false, ""};  // the reader maker's library: its own numbers
    struct Case {
        std::string lines;
        cli::ReaderFacts facts;
        const char* reason;
    };
    // Two calls fail here. The reason says that the open failed but quotes status 4 from the query
    // that follows, not the -1 of the open.
    const std::string unplugged =
        reader_call({"vendor_open_reader(port=1, baud=9600) -> -1 (failed)",
                     "vendor_query_info(handle=-1) -> 4 (failed)"});
    // The simulated reader's own line about its bench directory, then the library's.
    const std::string no_bench =
        "t 4242 simreader bench the bench directory '/tmp/x/bench' does not exist "
        "(SIMREADER_DIR)\n" +
        reader_call({"vendor_open_reader(port=1, baud=9600) -> -1 (failed)",
                     "vendor_query_info(handle=-1) -> 6 (failed)"});
    // In this trace and the next two the closing call succeeds after the failure, and that success
    // must not hide it.
    const std::string wrong_key = reader_call(
        {kOpened, kProbed, "vendor_authenticate(handle=257, key_set=0, sector=1) -> 2 (failed)",
         "vendor_close_reader(handle=257) -> 0"});
    const std::string lifted = reader_call(
        {kOpened, kProbed, "vendor_authenticate(handle=257, key_set=0, sector=1) -> 1 (failed)",
         "vendor_close_reader(handle=257) -> 0"});
    const std::string denied =
        reader_call({kOpened, kProbed, "vendor_authenticate(handle=257, key_set=0, sector=1) -> 0",
                     "vendor_read_block(handle=257, block=4) -> 3 (failed)",
                     "vendor_close_reader(handle=257) -> 0"});
    const std::string no_card =
        reader_call({kOpened, kProbed, "vendor_prepare_search(handle=257, mode=5) -> 0",
                     "vendor_request_card(handle=257, mode=1) -> 1 (failed)",
                     "vendor_close_reader(handle=257) -> 0"});
    // The same trace can give two texts. Status 1 from vendor_authenticate means a lifted card on
    // the simulated reader, but with the maker's library both possible causes are named. The
    // sector and block numbers in the text come from the arguments in the trace line.
    const Case kCases[] = {
        {unplugged, simulated,
         "no reader connected (open failed) [status 4 from vendor_query_info]"},
        {unplugged, maker, "no reader connected (open failed) [status 4 from vendor_query_info]"},
        {no_bench, simulated,
         "the bench directory '/tmp/x/bench' does not exist (SIMREADER_DIR) [status 6 from "
         "vendor_query_info]"},
        {no_card, simulated, "no card in the field [status 1 from vendor_request_card]"},
        {no_card, maker, "no card in the field [status 1 from vendor_request_card]"},
        {wrong_key, simulated,
         "sector 1 refused the key (wrong key or key type) [status 2 from vendor_authenticate]"},
        {lifted, simulated, "the card left the field [status 1 from vendor_authenticate]"},
        {lifted, maker,
         "sector 1 refused the key (wrong key or key type), or the card left the field [status 1 "
         "from vendor_authenticate]"},
        {denied, simulated,
         "block 4 is outside the authenticated sector, or its access bits forbid it [status 3 "
         "from vendor_read_block]"},
        {denied, maker, "block 4 could not be read [status 3 from vendor_read_block]"},
        // The close before the open refuses a handle that is not open: no failure to tell.
        {reader_call({kOpened, kProbed, "vendor_close_reader(handle=257) -> 0"}), simulated, ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(cli::trace_reason(c.lines, kPid, "tagwell", c.facts), c.reason) << c.lines;
    }
}

TEST(SerialPorts, ComNamesAreKeptAndOrderedByNumber) {
    using ventrix_cli::NamedDevice;
    // A name is kept if it is COM in capitals followed by a number from 0 to 255, so COM256, COMx,
    // a bare COM and com4 drop out. A device whose target is gone stays in the list and is marked
    // missing.
    const std::vector<NamedDevice> found = {
        {"COM12", "/dev/ttyUSB1", false},
        {"COM3", "/dev/pts/4", false},
        {"COM", "", false},
        {"COMx", "", false},
        {"COM256", "", false},
        {"ttyS0", "", false},
        {"COM0", "", false},
        {"COM255", "/gone", true},
        {"com4", "", false},
    };
    std::vector<std::string> shown;
    for (const NamedDevice& d : ventrix_cli::com_ports(found)) {
        shown.push_back(ventrix_cli::describe(d));
    }
    // Sorting by text would put COM12 before COM3. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"COM0", "COM3 -> /dev/pts/4", "COM12 -> /dev/ttyUSB1",
                                        "COM255 -> /gone (missing)"}));
}

}  // namespace

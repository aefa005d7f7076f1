// The shipped tools in build/linux/dist telling a person what is wrong: a library that does not
// load, a refused command line, the library's messages, the ports there are, and why a call failed.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "project_version.h"
#include "sim/controller/frame_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_controller.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;
using tool_test::json_field;
using tool_test::ProcessOptions;
using tool_test::run_process;

// Tests append "/name" to this, so TOOL_DIR needs no trailing slash. It may be relative or lead
// through symbolic links; a test that compares printed paths canonicalises it first.
const std::string kTools = TOOL_DIR;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A directory of the test's own.
struct ScratchDir : test_support::TempDir {
    ScratchDir() : test_support::TempDir("fee-tools") {}
};

void write_file(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a tool started next can read it. An existing file is truncated, and a path that cannot be
    // opened goes unreported.
    std::ofstream(path, std::ios::binary) << text;
}

// The same library marked as built for 32-bit programs.
void write_elf32_copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Byte 4 follows the four magic bytes, which stay intact so that the loader still takes the
    // file for ELF and gets as far as its class. The index is unchecked: the source must be
    // readable and at least five bytes long.
    bytes[4] = 1;  // EI_CLASS: ELFCLASS32
    write_file(to, bytes);
}

// The program's version, then each library it loaded with the file it came from; a library
// of elsewhere (the reader's) gets no version of ours.
TEST(ToolsNative, EachProgramTellsItsVersionAndTheLibrariesItLoaded) {
    // The expected paths are built from the canonical directory while the command lines use kTools
    // as it is, so the comparison also holds when TOOL_DIR contains a link or "..".
    const std::string dir = fs::canonical(kTools).string();
    // Stands between a library's name and its path. Were the project version 1.2.3, the line would
    // read "libventrix.so 1.2.3 (the package's) at DIR/libventrix.so".
    const std::string ours = " " FEE_PROJECT_VERSION " (the package's) at ";
    struct Case {
        std::vector<std::string> line;
        int exit_status;
        std::string out;
    };
    const Case kCases[] = {
        {{"ventrix-sim", "--version"}, 0, "ventrix-sim " FEE_PROJECT_VERSION "\n"},
        {{"ventrix-cli", "--version"},
         0,
         "ventrix-cli " FEE_PROJECT_VERSION "\nlibventrix.so" + ours + dir + "/libventrix.so\n"},
        {{"tagwell-cli", "--vendor", kTools + "/sim/libmwrf32.so", "--version"},
         0,
         "tagwell-cli " FEE_PROJECT_VERSION "\nlibtagwell.so" + ours + dir +
             "/libtagwell.so\nlibmwrf32.so (no version known) at " + dir + "/sim/libmwrf32.so\n"},
        // Without the reader's library the card reader library does not load: said, exit 3.
        {{"tagwell-cli", "--version"}, 3, "tagwell-cli " FEE_PROJECT_VERSION "\n"},
    };
    for (const Case& c : kCases) {
        // Only the first element names a program and gets the directory; the rest are passed
        // unchanged. Each case therefore needs at least one element.
        std::vector<std::string> line{kTools + "/" + c.line.front()};
        line.insert(line.end(), c.line.begin() + 1, c.line.end());
        const auto r = run_process(line);
        EXPECT_EQ(r.exit_status, c.exit_status) << c.line.front() << r.err;
        // The whole output is compared, so a library line too many, too few or out of order fails
        // the case.
        EXPECT_EQ(r.out, c.out);
    }
    // A library given by --lib that cannot be loaded ends --version with the same status 3 as a
    // missing vendor library does.
    const auto lib = run_process({kTools + "/ventrix-cli", "--lib", "./absent.so", "--version"});
    EXPECT_EQ(lib.exit_status, 3);
    EXPECT_TRUE(contains(lib.err, "the file does not exist")) << lib.err;
}

// "help VERB" answers for the verbs that load no library as for the others.
TEST(ToolsNative, HelpWithAVerbGivesThatVerbsHelp) {
    for (const std::string verb : {"decode", "monitor", "replay-check", "total"}) {
        // Both spellings must give the same answer: for "total" the loop runs "help total" and
        // then "total --help".
        for (const auto& args :
             {std::vector<std::string>{"help", verb}, std::vector<std::string>{verb, "--help"}}) {
            std::vector<std::string> command{kTools + "/ventrix-cli"};
            command.insert(command.end(), args.begin(), args.end());
            const auto r = run_process(command);
            SCOPED_TRACE(args[0] + " " + args[1]);
            EXPECT_EQ(r.exit_status, 0) << r.err;
            // Only the first line is judged. Without a newline find returns npos, and substr then
            // yields the whole output.
            const std::string usage = r.out.substr(0, r.out.find('\n'));
            EXPECT_TRUE(usage.starts_with("Usage: ventrix-cli ")) << r.out;
            // The space before the verb makes it match only at the start of a word in the usage
            // line.
            EXPECT_TRUE(contains(usage, " " + verb)) << r.out;
            EXPECT_FALSE(contains(r.err, "unknown verb")) << r.err;
        }
    }
}

TEST(ToolsNative, ALibraryThatDoesNotLoadIsNamedWithTheCause) {
    ScratchDir dir;
    // A card reader library without the vendor library it links.
    fs::copy_file(kTools + "/libtagwell.so", dir / "libtagwell.so");
    // The copy keeps its ELF magic while notes.so has none, so the two reach different causes: the
    // wrong class, and no library at all.
    write_elf32_copy(kTools + "/libventrix.so", dir / "libventrix32.so");
    write_file(dir / "notes.so", "not a library\n");
    struct Case {
        std::vector<std::string> line;  // the tool, then its verb
        std::string lib;
        std::string cause;
    };
    // The test puts --lib between the tool and the rest, so this becomes "ventrix-cli --lib LIB
    // --port 3 total".
    const std::vector<std::string> total{"ventrix-cli", "--port", "3", "total"};
    const std::vector<std::string> guid{"tagwell-cli", "guid"};
    const Case kCases[] = {
        {total, dir / "absent.so", "the file does not exist"},
        {guid, dir / "libtagwell.so", "a library it needs is missing: libmwrf32.so"},
        {total, dir / "libventrix32.so", "it is built for 32-bit programs"},
        {total, dir / "notes.so", "it is not a library this system can load"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lib);
        std::vector<std::string> argv{kTools + "/" + c.line[0], "--lib", c.lib};
        argv.insert(argv.end(), c.line.begin() + 1, c.line.end());
        // The empty LD_LIBRARY_PATH keeps a value from the tester's environment from supplying
        // libmwrf32.so, which would let the libtagwell.so case load after all.
        const auto r = run_process(argv, {.env = {"LD_LIBRARY_PATH="}, .cwd = {}});
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(r.out, "");
        // The message must repeat the path exactly as it was given, followed at once by the cause.
        EXPECT_TRUE(contains(r.err, "cannot load '" + c.lib + "': " + c.cause)) << r.err;
    }
}

// A bare --lib name is the file in the current directory, whatever else the search path has.
TEST(ToolsNative, ABareLibraryNameIsTheFileInTheCurrentDirectory) {
    ScratchDir dir;
    write_file(dir / "libventrix.so", "not a library\n");
    // The directory serves both as the working directory, where the bare name is looked up, and as
    // the device directory, where no COM3 exists. The second run can therefore get past loading
    // and still touch no real port.
    const ProcessOptions here{.env = {"VENTRIX_DEVICE_DIR=" + dir.path().string()},
                              .cwd = dir.path()};
    const auto broken = run_process(
        {kTools + "/ventrix-cli", "--lib", "libventrix.so", "--port", "3", "total"}, here);
    EXPECT_EQ(broken.exit_status, 3);
    EXPECT_TRUE(contains(broken.err, "cannot load 'libventrix.so': it is not a library"))
        << broken.err;

    // copy_file without an overwrite option throws when the target exists, so the broken file has
    // to go first.
    fs::remove(dir / "libventrix.so");
    fs::copy_file(kTools + "/libventrix.so", dir / "libventrix.so");
    // Loaded; COM3 does not exist in the directory, so the call fails with the library's own
    // message on standard error.
    const auto loaded = run_process(
        {kTools + "/ventrix-cli", "--lib", "libventrix.so", "--port", "3", "total"}, here);
    // Status 1 means that the library loaded and its call failed; the broken file above gave 3.
    // The difference shows which of the two happened.
    EXPECT_EQ(loaded.exit_status, 1) << loaded.err;
    EXPECT_TRUE(contains(loaded.out, "Pelmora_GetRcdTotalNum(port=3, addr=1) -> 0 (failure)"))
        << loaded.out;
    EXPECT_TRUE(contains(loaded.err, "错误信息: 打开串口失败!")) << loaded.err;
}

TEST(ToolsNative, ARepeatedOptionOrAHugeArgumentIsRefusedBriefly) {
    // 102400 characters stay below the 128 KiB that Linux allows for a single argument, so the
    // process still starts and the refusal comes from the tool itself.
    const std::string huge(std::size_t{100} * 1024, 'z');
    const std::vector<std::string> kLines[] = {
        {"--port", "3", "--port", "4", "total"},
        {"--port", "3", "record", huge},
        {"--port", "3", "--lib", huge + "\n\x1b[2J", "--lib", "x", "total"},
    };
    // The third line hides a newline and a terminal escape sequence behind the huge value, so a
    // message that echoed the value raw would fail on its length, its escape byte or its line
    // count.
    for (const auto& line : kLines) {
        std::vector<std::string> argv{kTools + "/ventrix-cli"};
        argv.insert(argv.end(), line.begin(), line.end());
        const auto r = run_process(argv);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        // The bound is far below the length of the argument, so the message cannot quote it in
        // full.
        EXPECT_LT(r.err.size(), 300u);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
    }
    // The loop checks only the form of the refusals; this run checks that the message names the
    // repeated option.
    const auto twice =
        run_process({kTools + "/ventrix-cli", "--port", "3", "--port", "4", "total"});
    EXPECT_TRUE(contains(twice.err, "--port is given more than once")) << twice.err;
}

TEST(ToolsNative, PortsListsTheComNamesOfTheDeviceDirectoryWithTheirTargets) {
    ScratchDir dir;
    int controller = -1;
    int device = -1;
    char device_name[256] = {};
    // The pseudo-terminal gives COM7 a real terminal to point at. Both descriptors stay open until
    // the end of the test, since the device has to exist while the tool looks at it. The checks
    // after this one are all EXPECT, so a failure among them still reaches the close calls.
    ASSERT_EQ(openpty(&controller, &device, device_name, nullptr, nullptr), 0);
    fs::create_symlink(device_name, dir / "COM7");
    // A link may be created to a target that does not exist; this one provides the "(missing)"
    // entry.
    fs::create_symlink("/nonexistent-device", dir / "COM12");
    write_file(dir / "COM300", "");  // beyond any port number
    write_file(dir / "notes", "");
    write_file(dir / "COM5", "");  // a plain file where a port should be
    write_file(dir / "plain", "");
    fs::create_symlink(dir / "plain", dir / "COM9");
    const ProcessOptions in_dir{.env = {"VENTRIX_DEVICE_DIR=" + dir.path().string()}, .cwd = {}};

    const auto human = run_process({kTools + "/ventrix-cli", "ports"}, in_dir);
    EXPECT_EQ(human.exit_status, 0) << human.err;
    // The ports come in the order of their numbers, 5, 7, 9, 12; sorted as text, COM12 would come
    // first. The expected text is one unbroken piece, so an entry in between, such as "notes" or
    // "plain", would break the match.
    EXPECT_TRUE(contains(human.out, "ports(dir=" + dir.path().string() +
                                        ") done\n  ports:\n    COM5 (not a serial port)\n    "
                                        "COM7 -> " +
                                        device_name + "\n    COM9 -> " + (dir / "plain") +
                                        " (not a serial port)\n    COM12 -> /nonexistent-device "
                                        "(missing)\n"))
        << human.out;
    EXPECT_FALSE(contains(human.out, "COM300")) << human.out;

    const auto json = run_process({kTools + "/ventrix-cli", "--json", "ports"}, in_dir);
    EXPECT_EQ(json.exit_status, 0);
    EXPECT_TRUE(contains(json.out, "\"args\":{\"dir\":\"" + dir.path().string() + "\"}"))
        << json.out;
    // The closing bracket is part of the match, so the array must end with COM12 and COM300 cannot
    // follow it.
    EXPECT_TRUE(contains(json.out, "\"ports\":[\"COM5 (not a serial port)\",\"COM7 -> " +
                                       std::string(device_name) + "\",\"COM9 -> " +
                                       (dir / "plain") +
                                       " (not a serial port)\",\"COM12 -> /nonexistent-device "
                                       "(missing)\"]"))
        << json.out;
    // What this list holds depends on the machine, so only its presence is checked.
    EXPECT_TRUE(contains(json.out, "\"serial_devices\":[")) << json.out;
    close(controller);
    close(device);
}

TEST(ToolsNative, SimulatorVerbsRefuseAVendorLibraryThatIsNotTheSimulatedReader) {
    // The card reader library finds the simulated reader on the library path; the verbs must
    // still talk only to the library --vendor named.
    const ProcessOptions sim_on_path{.env = {"LD_LIBRARY_PATH=" + kTools + "/sim"}, .cwd = {}};
    // libventrix.so is a library that does load, so the refusal comes from what it is and not from
    // a failed load.
    const auto refused = run_process(
        {kTools + "/tagwell-cli", "--vendor", kTools + "/libventrix.so", "sim-insert", "12345678"},
        sim_on_path);
    EXPECT_EQ(refused.exit_status, 3) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.out, "is not the simulated reader")) << refused.out;

    // One process runs both verbs: the card that sim-insert puts in is the one guid reads, which
    // is why the serial printed must be the number given here.
    const auto accepted =
        run_process({kTools + "/tagwell-cli", "--vendor", kTools + "/sim/libmwrf32.so", "session",
                     "sim-insert", "12345678", "guid"},
                    sim_on_path);
    EXPECT_EQ(accepted.exit_status, 0) << accepted.out << accepted.err;
    EXPECT_TRUE(contains(accepted.out, "serial: 12345678")) << accepted.out;
}

}  // namespace

// The shipped native Ventrix library opens only terminals: whatever else sits under a port's
// name in the device directory fails the call as an absent port does, at once, with nothing
// written to it. Every file here is made by the test in its own temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>

#include "tests/e2e/shared_calls.h"
#include "tests/support/param_name.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::shared_calls;

constexpr int kPort = 3;
constexpr int kAddr = 1;
const std::string kContent = "precious bytes\n\x96\x34\x55\x22 must stay as they are\n";

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary device directory, named by VENTRIX_DEVICE_DIR while the object lives.
class DeviceDir {
  public:
    DeviceDir() { setenv("VENTRIX_DEVICE_DIR", dir_.path().c_str(), 1); }
    ~DeviceDir() { unsetenv("VENTRIX_DEVICE_DIR"); }
    DeviceDir(const DeviceDir&) = delete;
    DeviceDir& operator=(const DeviceDir&) = delete;

    const fs::path& path() const { return dir_.path(); }
    fs::path port() const { return path() / ("COM" + std::to_string(kPort)); }

  private:
    test_support::TempDir dir_{"ventrix-notty"};
};

struct NonTerminalCase {
    const char* what;
    // Puts the entry at port; returns a check, run after the call, that nothing reached it.
    std::function<std::function<void()>(const DeviceDir&)> make;
    int cause;  // errno after the failed call
};

void PrintTo(const NonTerminalCase& c, std::ostream* os) {
    *os << c.what;
}

std::function<void()> regular_file(const DeviceDir& dir) {
    std::ofstream(dir.port(), std::ios::binary) << kContent;
    return [port = dir.port()] { EXPECT_EQ(read_all(port), kContent); };
}

std::function<void()> fifo(const DeviceDir& dir) {
    if (mkfifo(dir.port().c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
        return [] {};
    }
    // Our own read end, held open, sees whatever the library would have written.
    const int reader = open(dir.port().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    return [reader] {
        char byte = 0;
        // 0 (no writer left) or -1 (EAGAIN): either way not a byte in the pipe.
        EXPECT_LE(read(reader, &byte, 1), 0) << "the library wrote to the FIFO";
        close(reader);
    };
}

std::function<void()> link_to_directory(const DeviceDir& dir) {
    fs::create_directory(dir.path() / "a-directory");
    fs::create_directory_symlink(dir.path() / "a-directory", dir.port());
    return [d = dir.path() / "a-directory"] { EXPECT_TRUE(fs::is_empty(d)); };
}

class NonTerminalPort : public testing::TestWithParam<NonTerminalCase> {};

TEST_P(NonTerminalPort, FailsAtOnceWithTheOpenMessageAndWritesNothing) {
    DeviceDir dir;
    const auto untouched = GetParam().make(dir);
    test_support::StderrCapture err;
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(shared_calls().call<ventrix::CommandId::DelAllRcd>(kPort, kAddr), 0);
    EXPECT_EQ(errno, GetParam().cause);
    // Far below the 2 s read time-out: the call never waited for a reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(err.text(), "错误信息: 打开串口失败!\n");
    untouched();
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonTerminalPort,
                         testing::Values(NonTerminalCase{"regular file", regular_file, ENOTTY},
                                         NonTerminalCase{"fifo", fifo, ENOTTY},
                                         NonTerminalCase{"symlink to a directory",
                                                         link_to_directory, EISDIR}),
                         test_support::NameFromWhat{});

}  // namespace

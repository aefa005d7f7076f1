// Where the simulator serves TCP only: every option that needs a terminal, a FIFO or a lock of
// its own is refused with its reason before anything is served, and nothing is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "sim/controller/controller_server.h"

namespace {

TEST(TcpOnlyLines, OptionsThatNeedMoreThanASocketAreRefusedWithTheirReason) {
    std::random_device random;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tcp-only-lines-" + std::to_string(random()));
    // False if the directory already exists, so the emptiness check at the end starts from a
    // directory that is new.
    ASSERT_TRUE(std::filesystem::create_directory(dir)) << dir;
    const struct {
        const char* name;
        std::function<void(sim::ServeOptions&)> set;
        const char* says;
    } cases[] = {
        {"pseudo-terminal", [](sim::ServeOptions&) {}, "pseudo-terminal is not available"},
        {"device", [](sim::ServeOptions& o) { o.device = "COM1"; },
         "serving a serial device is not available"},
        {"control FIFO",
         [&dir](sim::ServeOptions& o) {
             // Asks for TCP on a port the system picks, so the refusal can only come from the
             // control path. Without it the default options would be refused for their
             // pseudo-terminal first, as in the first case.
             o.listen = "tcp://127.0.0.1:0";
             o.control_path = (dir / "control").string();
         },
         "control lines are not available"},
        {"state file",
         [&dir](sim::ServeOptions& o) {
             o.listen = "tcp://127.0.0.1:0";
             o.state_path = (dir / "state").string();
         },
         "a state file is not kept"},
    };
    for (const auto& c : cases) {
        sim::ServeOptions options;
        c.set(options);
        try {
            // The refusal has to come from the constructor. An exception of another type is not
            // caught here and fails the test.
            sim::ControllerServer refused(options);
            ADD_FAILURE() << c.name << " was served";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // The control and state cases name paths in this directory, so a FIFO or file made before the
    // refusal would show here.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a refused option left a file";
    std::filesystem::remove_all(dir);
}

}  // namespace

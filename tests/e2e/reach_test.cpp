// The host really goes through the reach VENTRIX_SIM_REACH asks for: on a linked pair the
// simulator serves one end as a device and the host's COM port is the other; on a mapped reach no
// device has the port's name and the map alone leads the host to the listener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_controller.h"

namespace {

TEST(SimulatorReach, TheHostReachesTheSimulatorAsAsked) {
    test_support::TestController sim;
    const std::string served = sim->line_address();
    if (test_support::TestController::mapped()) {
        EXPECT_FALSE(std::filesystem::exists(sim.device_path()));
        const char* map = std::getenv("VENTRIX_PORTS");
        ASSERT_NE(map, nullptr);
        const std::string prefix = "COM" + std::to_string(sim.port()) + "=";
        EXPECT_EQ(std::string(map).rfind(prefix, 0), 0U) << map;
        if (!test_support::TestController::network_wanted().empty()) {
            EXPECT_EQ(std::string(map), prefix + served);
        }
        return;
    }
    const std::string host = std::filesystem::read_symlink(sim.device_path());
    if (test_support::TestController::linked_pair_wanted()) {
        EXPECT_EQ(served, sim.dir() + "/sim-end");
        EXPECT_NE(std::filesystem::read_symlink(served), host);
    } else {
        EXPECT_EQ(served, host);
    }
}

}  // namespace

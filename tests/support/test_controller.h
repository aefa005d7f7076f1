// A simulated controller for end-to-end tests of the native library: a temporary directory
// holding COM<port> linked to a PtyController's slave, and VENTRIX_DEVICE_DIR pointing at it
// for as long as the object lives.
//
//   test_support::TestController sim(7);
//   sim->set_fault_once(*sim::parse_fault("cut:5"));
//   Pelmora_GetRcdTotalNum(sim.port(), 1, &a, &b, &c);
//
// How the host reaches the simulator comes from VENTRIX_SIM_REACH, so one test program runs
// both ways: unset or "pty", the simulator's own pseudo-terminal; "linked-pair", a socat pair
// with the simulator serving one end as a device and COM<port> linked to the other.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "sim/controller/pty_controller.h"
#include "tests/support/linked_pair.h"

namespace test_support {

class TestController {
  public:
    explicit TestController(int port = 7, sim::PtyOptions options = {})
        : port_(port),
          pair_(linked_pair_wanted() ? std::make_unique<LinkedPair>(dir_.path) : nullptr),
          controller_(served(std::move(options))) {
        if (pair_) {
            std::filesystem::create_symlink(pair_->host_device(), device_path());
        } else {
            controller_.link(device_path());
        }
        if (const char* old = std::getenv(kDirVariable)) {
            saved_dir_ = old;
        }
        setenv(kDirVariable, dir_.path.c_str(), 1);
    }

    ~TestController() {
        if (saved_dir_) {
            setenv(kDirVariable, saved_dir_->c_str(), 1);
        } else {
            unsetenv(kDirVariable);
        }
    }

    TestController(const TestController&) = delete;
    TestController& operator=(const TestController&) = delete;

    sim::PtyController& controller() { return controller_; }
    sim::PtyController* operator->() { return &controller_; }
    int port() const { return port_; }
    const std::string& dir() const { return dir_.path; }
    std::string device_path() const { return dir_.path + "/COM" + std::to_string(port_); }

    static bool linked_pair_wanted() {
        const char* reach = std::getenv("VENTRIX_SIM_REACH");
        return reach != nullptr && std::string(reach) == "linked-pair";
    }

  private:
    static constexpr const char* kDirVariable = "VENTRIX_DEVICE_DIR";

    sim::PtyOptions served(sim::PtyOptions options) const {
        if (pair_) {
            options.device = pair_->sim_end();
        }
        return options;
    }

    struct TempDir {
        std::string path;
        TempDir() {
            std::string pattern = (std::filesystem::temp_directory_path() / "ventrix-sim-XXXXXX");
            if (mkdtemp(pattern.data()) == nullptr) {
                throw std::system_error(errno, std::generic_category(), "mkdtemp");
            }
            path = pattern;
        }
        ~TempDir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        TempDir(const TempDir&) = delete;
        TempDir& operator=(const TempDir&) = delete;
    };

    TempDir dir_;  // made first, removed last
    int port_;
    std::unique_ptr<LinkedPair> pair_;  // outlives the controller that serves one end
    sim::PtyController controller_;
    std::optional<std::string> saved_dir_;
};

}  // namespace test_support

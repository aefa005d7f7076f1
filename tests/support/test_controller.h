// A simulated controller for end-to-end tests of the native library: a temporary directory
// holding COM<port> linked to the pseudo-terminal a ControllerServer serves, and
// VENTRIX_DEVICE_DIR pointing at it for as long as the object lives.
//
//   test_support::TestController sim(7);
//   sim->set_fault_once(*sim::parse_fault("cut:5"));
//   Pelmora_GetRcdTotalNum(sim.port(), 1, &a, &b, &c);
//
// How the host reaches the simulator comes from VENTRIX_SIM_REACH, so one test program runs
// every way: unset or "pty", the simulator's own pseudo-terminal; "linked-pair", a socat pair
// with the simulator serving one end as a device and COM<port> linked to the other; "tcp" or
// "rfc2217", the simulator listening on loopback and VENTRIX_PORTS mapping COM<port> to it;
// "ser2net-tcp" or "ser2net-rfc2217", ser2net in front of the simulator's pseudo-terminal with
// that accepter, and COM<port> mapped to ser2net.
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

#include "sim/controller/controller_server.h"
#include "tests/support/com_numbers.h"
#include "tests/support/linked_pair.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/temp_dir.h"

namespace test_support {

class TestController {
  public:
    explicit TestController(int port = com::kNative, sim::ServeOptions options = {})
        : port_(port),
          pair_(linked_pair_wanted() ? std::make_unique<LinkedPair>(dir_.path().string())
                                     : nullptr),
          controller_(served(std::move(options))) {
        if (pair_) {
            std::filesystem::create_symlink(pair_->host_device(), device_path());
        } else if (!ser2net_wanted().empty()) {
            server_ = std::make_unique<Ser2netServer>(dir_.path().string(),
                                                      controller_.line_address(), ser2net_wanted());
        } else if (network_wanted().empty()) {
            controller_.link(device_path());
        }
        save_and_set(kDirVariable, dir_.path().string(), saved_dir_);
        if (mapped()) {
            const std::string url = server_ ? server_->url() : controller_.line_address();
            save_and_set(kMapVariable, "COM" + std::to_string(port_) + "=" + url, saved_map_);
        }
    }

    ~TestController() {
        restore(kDirVariable, saved_dir_);
        if (mapped()) {
            restore(kMapVariable, saved_map_);
        }
    }

    TestController(const TestController&) = delete;
    TestController& operator=(const TestController&) = delete;

    sim::ControllerServer& controller() { return controller_; }
    sim::ControllerServer* operator->() { return &controller_; }
    int port() const { return port_; }
    std::string dir() const { return dir_.path().string(); }
    std::string device_path() const {
        return dir_.path().string() + "/COM" + std::to_string(port_);
    }

    static bool linked_pair_wanted() { return reach() == "linked-pair"; }
    // The scheme the simulator listens with; empty when it is reached through a terminal.
    static std::string network_wanted() {
        const std::string r = reach();
        return r == "tcp" || r == "rfc2217" ? r : std::string();
    }
    // The scheme of ser2net's accepter; empty when ser2net is not wanted.
    static std::string ser2net_wanted() {
        const std::string r = reach();
        return r.rfind("ser2net-", 0) == 0 ? r.substr(8) : std::string();
    }
    // Whether the host reaches the simulator through VENTRIX_PORTS.
    static bool mapped() { return !network_wanted().empty() || !ser2net_wanted().empty(); }

  private:
    static constexpr const char* kDirVariable = "VENTRIX_DEVICE_DIR";
    static constexpr const char* kMapVariable = "VENTRIX_PORTS";

    static std::string reach() {
        const char* r = std::getenv("VENTRIX_SIM_REACH");
        return r == nullptr ? std::string() : std::string(r);
    }

    static void save_and_set(const char* name, const std::string& value,
                             std::optional<std::string>& saved) {
        if (const char* old = std::getenv(name)) {
            saved = old;
        }
        setenv(name, value.c_str(), 1);
    }

    static void restore(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    sim::ServeOptions served(sim::ServeOptions options) const {
        if (pair_) {
            options.device = pair_->sim_end();
        } else if (!network_wanted().empty()) {
            options.listen = network_wanted() + "://127.0.0.1:0";
        }
        return options;
    }

    TempDir dir_{"ventrix-sim"};  // made first, removed last
    int port_;
    std::unique_ptr<LinkedPair> pair_;  // outlives the controller that serves one end
    sim::ControllerServer controller_;
    std::unique_ptr<Ser2netServer> server_;  // in front of the controller's terminal
    std::optional<std::string> saved_dir_;
    std::optional<std::string> saved_map_;
};

}  // namespace test_support

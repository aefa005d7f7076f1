// The Wine bindings' common half: the controller simulator a CTest fixture runs on the host,
// reset and seeded for each scenario, and the port's opens and closes through the watched
// module's import table. With VENTRIX_SIM_URL_FILE set the simulator listens on TCP instead
// (the file holds its URL) and VENTRIX_PORTS maps the port to it: then no COM device may be
// opened at all.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/controller_binding.h"
#include "tests/wine/ventrix/exchange_probe.h"

namespace wine_test {

class SimBinding : public controller_test::ControllerBinding {
  public:
    // Resets the simulator; false after a test failure saying why.
    bool reset() {
        if (!sim()) {
            ADD_FAILURE()
                << "VENTRIX_SIM_PORT, VENTRIX_SIM_CONTROL and VENTRIX_SIM_LOG must be set";
            return false;
        }
        const bool done = control("reset") &&
                          control("records " + std::to_string(controller_test::kSeededRecords));
        EXPECT_TRUE(done) << "the simulator's control FIFO refused a line";
        return done;
    }

    controller_test::ControllerExchange run(const std::function<int(int port)>& call,
                                            controller_test::OnTheLine expected) override {
        controller_test::ControllerExchange out;
        clear_messages();
        const bool mapped = mapped_to_network(sim()->port());
        const Exchange e = run_exchange(*sim(), call, expected);
        out.result = e.result;
        out.requests = e.requests;
        out.replies = e.replies;
        out.elapsed = e.elapsed;
        out.messages = take_messages();
        if (!e.port_events.empty()) {
            out.device = e.port_events[0].name;
        }
        if (mapped && (e.port_events.empty() || out.device == device_name(sim()->port()))) {
            // The mapped port opens no COM device: an open of it is wrong.
            out.port = e.port_events.empty() ? controller_test::PortUse::Unwatched
                                             : controller_test::PortUse::Other;
        } else {
            out.port = port_use(e.port_events);
            if (out.port == controller_test::PortUse::OpenedAndClosed && !mapped) {
                EXPECT_EQ(out.device, device_name(sim()->port()));
            }
        }
        return out;
    }

    bool control(std::string_view line) override { return sim()->control(line); }
    int port() const override { return sim()->port(); }

  protected:
    virtual void clear_messages() = 0;
    virtual std::vector<platform::MessageId> take_messages() = 0;

  private:
    static bool mapped_to_network(int port) {
        static const bool mapped = [port] {
            const std::string file = environment("VENTRIX_SIM_URL_FILE");
            if (file.empty()) {
                return false;
            }
            std::ifstream in(windows_path(file));
            std::string url;
            std::getline(in, url);
            const std::string map = "COM" + std::to_string(port) + "=" + url;
            return !url.empty() && SetEnvironmentVariableA("VENTRIX_PORTS", map.c_str()) != 0;
        }();
        EXPECT_TRUE(mapped || environment("VENTRIX_SIM_URL_FILE").empty())
            << "VENTRIX_SIM_URL_FILE names no URL";
        return mapped;
    }

    static const std::optional<SimLink>& sim() {
        static const std::optional<SimLink> link = SimLink::from_environment();
        return link;
    }
};

}  // namespace wine_test

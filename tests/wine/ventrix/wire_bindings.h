// The Wine wire bindings' common half: the controller simulator a CTest fixture runs on the
// host, reset and seeded before each scenario, and the checks every call under Wine must pass:
// the port opened once and closed, and no message shown. With VENTRIX_SIM_URL_FILE set the
// simulator listens on TCP instead (the file holds its URL) and VENTRIX_PORTS maps the port to
// it: then no COM device may be opened at all.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/controller_wire.h"
#include "tests/wine/ventrix/exchange_probe.h"

namespace wine_test {

class SimWireBinding : public wire_test::WireBinding {
  public:
    wire_test::WireExchange run(const std::function<int(int port)>& call) override {
        wire_test::WireExchange out;
        const auto& link = sim();
        if (!link) {
            ADD_FAILURE()
                << "VENTRIX_SIM_PORT, VENTRIX_SIM_CONTROL and VENTRIX_SIM_LOG must be set";
            return out;
        }
        EXPECT_TRUE(link->control("reset") && link->control("records 7"));
        clear_messages();
        const bool mapped = mapped_to_network(link->port());
        const Exchange e = run_exchange(*link, call);
        if (mapped) {
            EXPECT_TRUE(e.port_events.empty()) << "a mapped port opens no COM device";
        } else {
            expect_opened_and_closed(e, link->port());
        }
        EXPECT_EQ(messages_shown(), 0U);
        out.result = e.result;
        out.requests = e.requests;
        out.replies = e.replies;
        return out;
    }

  protected:
    virtual void clear_messages() = 0;
    virtual std::size_t messages_shown() const = 0;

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

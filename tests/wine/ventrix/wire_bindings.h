// The Wine wire bindings' common half: the controller simulator a CTest fixture runs on the
// host, reset and seeded before each scenario, and the checks every call under Wine must pass:
// the port opened once and closed, and no message shown.
#pragma once

#include <gtest/gtest.h>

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
        const Exchange e = run_exchange(*link, call);
        expect_opened_and_closed(e, link->port());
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
    static const std::optional<SimLink>& sim() {
        static const std::optional<SimLink> link = SimLink::from_environment();
        return link;
    }
};

}  // namespace wine_test

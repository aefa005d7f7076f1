// The native wire bindings' common half: a simulated controller on a pseudo-terminal, made
// afresh for each scenario, and the frames it saw.
#pragma once

#include <functional>

#include "tests/e2e/wire.h"
#include "tests/support/controller_wire.h"
#include "tests/support/test_controller.h"

namespace e2e {

class NativeWireBinding : public wire_test::WireBinding {
  public:
    wire_test::WireExchange run(const std::function<int(int port)>& call) override {
        wire_test::WireExchange e;
        e.result = call(sim_.port());
        e.requests = frames(sim_.controller(), sim::Direction::Request);
        e.replies = frames(sim_.controller(), sim::Direction::Reply);
        return e;
    }

  private:
    test_support::TestController sim_{7};
};

}  // namespace e2e

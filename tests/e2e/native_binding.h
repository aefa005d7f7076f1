// The native bindings' common half: a simulated controller on a pseudo-terminal (or however
// VENTRIX_SIM_REACH asks it to be reached), made afresh for each scenario, and the frames it
// saw. Natively the port's opens and closes are not watched.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "sim/controller/controller_server.h"
#include "tests/support/controller_binding.h"
#include "tests/support/test_controller.h"

namespace e2e {

class NativeBinding : public controller_test::ControllerBinding {
  public:
    NativeBinding() { sim_->reseed(controller_test::kSeededRecords); }

    controller_test::ControllerExchange run(const std::function<int(int port)>& call,
                                            controller_test::OnTheLine expected) override {
        controller_test::ControllerExchange e;
        // The simulator keeps its latest entries only: this call's are all its log holds.
        sim_->clear_log();
        const auto start = std::chrono::steady_clock::now();
        e.messages = messages_during([&] { e.result = call(sim_.port()); });
        e.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // A write-only command returns once its frame is written, maybe before it is read.
        const auto deadline = start + std::chrono::seconds(3);
        while (expected == controller_test::OnTheLine::RequestOnly && requests() == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const sim::LogEntry& entry : sim_->log()) {
            if (entry.direction == sim::Direction::Request) {
                e.requests.push_back(entry.bytes);
            } else if (entry.direction == sim::Direction::Reply) {
                e.replies.push_back(entry.bytes);
            }
        }
        return e;
    }

    bool control(std::string_view line) override { return sim_->apply_control_line(line); }
    int port() const override { return sim_.port(); }

  protected:
    // Runs during and returns the messages the library showed meanwhile.
    virtual std::vector<platform::MessageId> messages_during(
        const std::function<void()>& during) = 0;

  private:
    std::size_t requests() {
        std::size_t n = 0;
        for (const sim::LogEntry& entry : sim_->log()) {
            n += entry.direction == sim::Direction::Request ? 1 : 0;
        }
        return n;
    }

    test_support::TestController sim_;
};

}  // namespace e2e

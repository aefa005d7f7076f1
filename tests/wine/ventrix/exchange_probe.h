// One call of the controller library watched from both ends: its result and how long it took,
// the frames the simulator logged for it, and the port opens and closes the caller's module
// made (through wine_test::watch_handles).
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/sim_link.h"

namespace wine_test {

struct Exchange {
    std::size_t mark = 0;  // the log position before the call
    int result = -1;
    std::vector<Bytes> requests;
    std::vector<Bytes> replies;
    std::vector<HandleEvent> port_events;  // opens of \\.\COM... and their closes
    std::chrono::milliseconds elapsed{0};
};

// Runs call(port) against the simulator. With on_the_wire, waits for the request frame (and,
// when the call succeeded, the reply) to be logged; without, takes the log as it stands.
Exchange run_exchange(const SimLink& sim, const std::function<int(int port)>& call,
                      bool on_the_wire = true);

// "\\.\COM<port>", the name the library opens.
std::string device_name(int port);

// A request frame, built here independently of the library.
Bytes request_frame(std::uint8_t to, std::uint8_t command, const Bytes& payload);

// The payload of a logged reply frame of length payload bytes; empty when it is not one.
Bytes payload_of(const Bytes& reply, std::size_t length);

// Adds a test failure unless the exchange opened device_name(port) once and closed that
// handle once.
void expect_opened_and_closed(const Exchange& e, int port);

}  // namespace wine_test

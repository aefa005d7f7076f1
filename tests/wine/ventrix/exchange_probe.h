// One call of the controller library watched from both ends: its result and how long it took,
// the frames the simulator logged for it, and the port opens and closes the caller's module
// made (through wine_test::watch_handles).
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/controller_binding.h"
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

// Runs call(port) against the simulator and waits for what expected says the call puts on
// the line to reach the log (a reply the host has received may reach it a moment later).
Exchange run_exchange(const SimLink& sim, const std::function<int(int port)>& call,
                      controller_test::OnTheLine expected);

// "\\.\COM<port>", the name the library opens.
std::string device_name(int port);

// What the events say happened to the port. An open must ask for exclusive, synchronous
// read and write access to an existing device; a test failure says so when it does not.
controller_test::PortUse port_use(const std::vector<HandleEvent>& events);

}  // namespace wine_test

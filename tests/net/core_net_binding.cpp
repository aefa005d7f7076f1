// The TCP faults against the static core, linked in: its messages caught through the sink.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "controller/read_budget.h"
#include "tests/support/message_capture.h"
#include "tests/support/net_faults.h"

namespace net_test {
namespace {

// Hands its caller one static table of functions that make the library call, read a file, set or
// clear the port map and count messages, with a single capture behind every count.
test_support::MessageCapture& capture() {
    static test_support::MessageCapture c;
    return c;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void set_port_map(const char* map) {
    if (map == nullptr) {
        unsetenv("VENTRIX_PORTS");
    } else {
        setenv("VENTRIX_PORTS", map, 1);
    }
}

std::size_t take_messages() {
    return capture().take().size();
}

}  // namespace

const NetFaultBinding* net_fault_binding() {
    // Starts the capture before the caller has the table: a function-local static is built at
    // first use, so leaving it to take_messages would miss the messages of earlier calls.
    capture();
    static const NetFaultBinding b{&Pelmora_GetRcdTotalNum, &read_file, &set_port_map,
                                   &take_messages, ventrix::read_budget_ms()};
    return &b;
}

}  // namespace net_test

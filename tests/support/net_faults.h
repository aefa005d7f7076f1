// The TCP-level faults a mapped port must survive, written once and run against the static core
// natively and the shipped DLL under Wine. Each program supplies net_fault_binding(); the
// endpoints come from the fault server a CTest fixture runs (tests/net/tcp_fault_server.cpp),
// whose "NAME PORT" lines are in the file VENTRIX_NET_FAULTS names.
#pragma once

#include <cstddef>
#include <string>

#include "controller/ventrix.h"

namespace net_test {

struct NetFaultBinding {
    decltype(&Pelmora_GetRcdTotalNum) total = nullptr;
    // The text of the file at a Unix path; empty when it cannot be read.
    std::string (*read_file)(const std::string& unix_path) = nullptr;
    // Sets VENTRIX_PORTS in this process, as a host's environment would hold it.
    void (*set_port_map)(const char* map) = nullptr;
    // The library's open messages since the last call, leaving none.
    std::size_t (*take_messages)() = nullptr;
    // The read budget of the library under test.
    int read_budget_ms = 0;
};

// nullptr after a test failure saying why when the library cannot be had.
const NetFaultBinding* net_fault_binding();

}  // namespace net_test

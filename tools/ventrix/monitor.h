// `ventrix-cli monitor`: sits between a host and a controller (two serial devices, or TCP
// endpoints), passes every byte on at once in both directions and prints each frame as it
// completes.
#pragma once

#include <string>

namespace ventrix_cli {

struct MonitorOptions {
    std::string host;        // the device cabled to the host
    std::string controller;  // the device cabled to the controller
    std::string log;         // a file the printed lines are appended to; empty for none
    bool json = false;
    std::string capture;      // a capture file written as the line is watched; empty for none
    bool mask_cards = false;  // card serials masked in the capture
    std::string mask_key;     // 16 hex digits; empty for a key of this run's own
};

// Runs until a stop is asked for (exit status 0); 1 when a line is gone, 2 when a device or an
// endpoint cannot be opened. A serial device only where monitor_device.h serves one (Linux);
// TCP endpoints everywhere.
int run_monitor(const MonitorOptions& options);

}  // namespace ventrix_cli

// The serial ports a port number can name, for `ventrix-cli ports`.
#pragma once

#include <string>
#include <vector>

namespace ventrix_cli {

struct NamedDevice {
    std::string name;    // "COM7", "/dev/ttyUSB0"
    std::string target;  // what the name points at, empty when it is the device itself
    bool target_missing = false;
    bool not_serial = false;  // it leads to something other than a terminal (a plain file)
};

struct PortScan {
    std::string directory;                    // POSIX: where COM<n> names are looked up
    std::vector<NamedDevice> ports;           // the COM<n> names, by number
    std::vector<NamedDevice> serial_devices;  // POSIX: the system's serial devices
    bool has_serial_devices = false;          // whether the system lists them (POSIX)
};

// Looks at the system (POSIX: the device directory and /dev; Windows: the DOS device names).
PortScan scan_ports();

// Pure helpers for the scan.
// The port number of "COM<n>" with n from 0 to 255, or -1 for any other name.
int com_number(const std::string& name);
// Keeps the COM<n> names and orders them by number.
std::vector<NamedDevice> com_ports(std::vector<NamedDevice> devices);
// "COM7 -> /dev/pts/3", "COM8 -> /dev/pts/9 (missing)", "COM5 (not a serial port)",
// "/dev/ttyS0".
std::string describe(const NamedDevice& device);

}  // namespace ventrix_cli

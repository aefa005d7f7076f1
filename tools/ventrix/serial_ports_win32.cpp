#include <windows.h>

#include <string_view>

#include "tools/ventrix/serial_ports.h"

namespace ventrix_cli {

namespace {

// Every DOS device name the system knows: a list of zero-terminated names.
std::string all_device_names() {
    std::string names(64 * 1024, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length =
            QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
        if (length != 0) {
            names.resize(length);
            return names;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        names.resize(names.size() * 4);
    }
    return {};
}

std::string device_target(const std::string& name) {
    char target[MAX_PATH * 2] = {};
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) {
        return {};
    }
    return target;  // the first of the targets
}

}  // namespace

PortScan scan_ports() {
    PortScan scan;
    const std::string names = all_device_names();
    std::vector<NamedDevice> devices;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        // Device names are case-blind ("com3" under Wine).
        std::string upper = name;
        CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
        if (!name.empty() && com_number(upper) >= 0) {
            devices.push_back({upper, device_target(name), false});
        }
    }
    scan.ports = com_ports(std::move(devices));
    return scan;
}

}  // namespace ventrix_cli

#include "tools/ventrix/serial_ports.h"

#include <algorithm>

#include "cli/text_values.h"

namespace ventrix_cli {

int com_number(const std::string& name) {
    constexpr int kLargestPort = 255;
    constexpr std::size_t kMostDigits = 3;
    // At most three digits get past this, so number cannot overflow: COM999 reaches 999 and is
    // refused at the end.
    if (name.size() < 4 || name.size() > 3 + kMostDigits || name.compare(0, 3, "COM") != 0) {
        return -1;
    }
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
        // Leading zeros pass: COM007 gives 7, as COM7 does.
        number = number * 10 + (name[i] - '0');
    }
    return number <= kLargestPort ? number : -1;
}

std::vector<NamedDevice> com_ports(std::vector<NamedDevice> devices) {
    std::erase_if(devices, [](const NamedDevice& d) { return com_number(d.name) < 0; });
    std::sort(devices.begin(), devices.end(), [](const NamedDevice& a, const NamedDevice& b) {
        // By number COM9 comes before COM10; by text it would come after.
        return com_number(a.name) < com_number(b.name);
    });
    return devices;
}

std::string describe(const NamedDevice& device) {
    std::string text = cli::echoed(device.name, 200);
    if (!device.target.empty()) {
        text.append(" -> ").append(cli::echoed(device.target, 200));
    }
    if (device.target_missing) {
        text.append(" (missing)");
    } else if (device.not_serial) {
        text.append(" (not a serial port)");
    }
    return text;
}

}  // namespace ventrix_cli

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "cli/text_values.h"
#include "tools/ventrix/serial_ports.h"

namespace ventrix_cli {

namespace {

// The entries of dir whose names pass keep, as full paths or bare names, with link targets.
template <typename Keep>
std::vector<NamedDevice> entries(const std::string& dir, Keep keep, bool full_names) {
    std::vector<NamedDevice> found;
    DIR* listing = ::opendir(dir.c_str());
    // A directory that cannot be opened counts as empty, so a system without /dev/serial/by-id
    // just adds no names.
    if (listing == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !keep(name)) {
            continue;
        }
        const std::string path = cli::concat({dir, "/", name});
        NamedDevice device{full_names ? path : name, {}, false, false};
        char target[4096];
        // readlink adds no closing zero, so its length marks the end of the target. It gives -1
        // for a name that is no link, and target then stays empty.
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length > 0) {
            device.target.assign(target, static_cast<std::size_t>(length));
        }
        // Looked at, never opened: the library opens only terminals.
        struct stat info {};
        // stat follows the link, so when it fails for a link the target is reported missing.
        if (::stat(path.c_str(), &info) != 0) {
            device.target_missing = length > 0;
        } else {
            device.not_serial = !S_ISCHR(info.st_mode);
        }
        found.push_back(std::move(device));
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end(),
              [](const NamedDevice& a, const NamedDevice& b) { return a.name < b.name; });
    return found;
}

bool is_serial_name(const std::string& name) {
    return name.starts_with("ttyS") || name.starts_with("ttyUSB") || name.starts_with("ttyACM");
}

}  // namespace

PortScan scan_ports() {
    PortScan scan;
    const char* dir = std::getenv("VENTRIX_DEVICE_DIR");
    // A variable set to nothing counts as unset.
    scan.directory = dir != nullptr && *dir != '\0' ? dir : "/dev";
    // The names must stay bare here: com_ports() tests them again and would drop a full path such
    // as /dev/COM7.
    scan.ports = com_ports(entries(
        scan.directory, [](const std::string& n) { return com_number(n) >= 0; }, false));
    scan.serial_devices = entries("/dev", is_serial_name, true);
    auto by_id = entries(
        "/dev/serial/by-id", [](const std::string&) { return true; }, true);
    scan.serial_devices.insert(scan.serial_devices.end(), by_id.begin(), by_id.end());
    scan.has_serial_devices = true;
    return scan;
}

}  // namespace ventrix_cli

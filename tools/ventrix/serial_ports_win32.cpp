#include <windows.h>

#include <algorithm>
#include <string>

#include "tools/ventrix/serial_ports.h"

namespace ventrix_cli {

namespace {

constexpr int kLargestPort = 255;

// What the DOS device name stands for (the first of its targets), if the system knows it.
bool device_target(const std::string& name, std::string& target) {
    char text[MAX_PATH * 2] = {};
    if (QueryDosDeviceA(name.c_str(), text, sizeof text) == 0) {
        return false;
    }
    target = text;
    return true;
}

// "\\?\Z:\dev\pts\4" as "/dev/pts/4": Wine's drive Z: is the Unix root.
std::string unix_path(std::string path) {
    constexpr std::string_view kUnixRoot = "\\\\?\\Z:";
    if (!path.starts_with(kUnixRoot)) {
        return path;
    }
    path.erase(0, kUnixRoot.size());
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Where the link leads. Win32 cannot read a Unix link, only open what it leads to: the open
// asks for no access at all (no byte read or written, no setting changed) and is closed at once.
void resolve_link(const WCHAR* link, NamedDevice& device) {
    HANDLE h = CreateFileW(link, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        device.target_missing = true;
        return;
    }
    WCHAR final_path[MAX_PATH * 2];
    const DWORD length = GetFinalPathNameByHandleW(h, final_path, MAX_PATH * 2, 0);
    char text[MAX_PATH * 4];
    if (length > 0 && length < MAX_PATH * 2 &&
        WideCharToMultiByte(CP_UTF8, 0, final_path, -1, text, sizeof text, nullptr, nullptr) > 0) {
        device.target = unix_path(text);
    }
    device.not_serial = GetFileType(h) != FILE_TYPE_CHAR;
    CloseHandle(h);
}

// Under Wine a port is also a link dosdevices/comN in the prefix, which the system resolves
// only when the port is opened and does not list among its DOS devices. The directory is
// listed through Wine's mapping of Unix paths; empty when not Wine.
std::vector<NamedDevice> wine_links() {
    using DosFileName = WCHAR*(CDECL*)(const char*);
    const auto dos_file_name = reinterpret_cast<DosFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    char value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("WINEPREFIX", value, sizeof value);
    if (dos_file_name == nullptr || length == 0 || length >= sizeof value) {
        return {};
    }
    const std::string dir = std::string(value) + "/dosdevices/";
    WCHAR* pattern = dos_file_name((dir + "com*").c_str());
    if (pattern == nullptr) {
        return {};
    }
    std::vector<NamedDevice> found;
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW(pattern, &entry);
    HeapFree(GetProcessHeap(), 0, pattern);
    for (BOOL more = listing != INVALID_HANDLE_VALUE; more; more = FindNextFileW(listing, &entry)) {
        char name[MAX_PATH];
        if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, name, sizeof name, nullptr,
                                nullptr) > 0) {
            std::string upper = name;
            CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
            NamedDevice device{upper, dir + name, false, false};
            if (WCHAR* link = dos_file_name((dir + name).c_str())) {
                resolve_link(link, device);
                HeapFree(GetProcessHeap(), 0, link);
            }
            found.push_back(std::move(device));
        }
    }
    if (listing != INVALID_HANDLE_VALUE) {
        FindClose(listing);
    }
    return com_ports(std::move(found));
}

}  // namespace

// Each name a port number can give is asked for by itself, then Wine's links are added.
PortScan scan_ports() {
    PortScan scan;
    for (int n = 0; n <= kLargestPort; ++n) {
        NamedDevice device{"COM" + std::to_string(n), {}, false, false};
        if (device_target(device.name, device.target)) {
            scan.ports.push_back(std::move(device));
        }
    }
    for (NamedDevice& link : wine_links()) {
        const bool known = std::any_of(scan.ports.begin(), scan.ports.end(),
                                       [&](const NamedDevice& d) { return d.name == link.name; });
        if (!known) {
            scan.ports.push_back(std::move(link));
        }
    }
    scan.ports = com_ports(std::move(scan.ports));
    return scan;
}

}  // namespace ventrix_cli

#include <windows.h>

#include <array>

#include "sim/controller/program_stop.h"

namespace sim {
namespace {

// Made before the handler is installed and never closed: the handler runs on a thread of
// its own until the process ends.
HANDLE stop_event() {
    static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI on_console_event(DWORD /*event*/) {
    SetEvent(stop_event());
    return TRUE;
}

struct Unavailable {
    std::string_view option;
    std::string_view why;
};

constexpr std::array kUnavailable{
    Unavailable{"--pty", "there are no pseudo-terminals on Windows: use --listen"},
    Unavailable{"--device", "serving a serial device is not available on Windows: use --listen"},
    Unavailable{"--link", "there is no slave device to link to on Windows"},
    Unavailable{"--control", "control FIFOs are not available on Windows"},
    Unavailable{"--state", "a state file is not kept on Windows"},
};

}  // namespace

void prepare_for_stop() {
    stop_event();
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_stop() {
    WaitForSingleObject(stop_event(), INFINITE);
}

void request_stop() {
    SetEvent(stop_event());
}

std::optional<std::string> option_unavailable(std::string_view option) {
    for (const Unavailable& u : kUnavailable) {
        if (u.option == option) {
            return std::string(option) + ": " + std::string(u.why);
        }
    }
    return std::nullopt;
}

}  // namespace sim

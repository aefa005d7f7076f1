#include <windows.h>

#include "tools/bench/console/stop_signals.h"

namespace fee_bench::console {
namespace {

// Set by the console's control handler (a thread of the system's), waited on by wait().
HANDLE stop_event() {
    static const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI on_control(DWORD kind) {
    switch (kind) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ::SetEvent(stop_event());
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

StopSignals::StopSignals() {
    (void)stop_event();
    ::SetConsoleCtrlHandler(on_control, TRUE);
}

void StopSignals::wait() {
    ::WaitForSingleObject(stop_event(), INFINITE);
}

}  // namespace fee_bench::console

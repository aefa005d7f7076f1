#include <windows.h>

#include <atomic>

#include "tools/ventrix/monitor_stop.h"

namespace ventrix_cli {
namespace {

std::atomic<bool> g_stop{false};

// Runs on a thread of its own; the monitor sees the flag within its next wait.
BOOL WINAPI on_console_event(DWORD /*event*/) {
    g_stop = true;
    return TRUE;
}

}  // namespace

void watch_for_stop() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stop_requested() {
    return g_stop;
}

}  // namespace ventrix_cli

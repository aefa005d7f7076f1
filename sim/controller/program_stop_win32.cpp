#include <windows.h>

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

const char* stop_words() {
    return "Ctrl+C";
}

}  // namespace sim

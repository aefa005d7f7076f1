#include <windows.h>

#include <cstring>

#include "controller/controller_trace.h"
#include "controller/open_failure.h"
#include "controller/read_budget.h"
#include "controller/serial_port.h"
#include "platform/messages.h"

namespace ventrix {
namespace {

using platform::TraceText;

HANDLE g_port = nullptr;  // the process-wide handle: 0 until the first open

PortResult open_failed(DWORD error) {
    platform::show_message(platform::MessageId::OpenPortFailed);
    return {PortStatus::Failed, 0, error};
}

// The open failure in the trace, with the system's own words for an error it has no name for.
void trace_failure(const char* device, const char* name, DWORD error) {
    if (platform::current_trace() == nullptr) {
        return;
    }
    char words[256] = "unknown error";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, words, sizeof words, nullptr);
    for (DWORD n = length; n > 0 && (words[n - 1] == '\r' || words[n - 1] == '\n' ||
                                     words[n - 1] == ' ' || words[n - 1] == '.');
         --n) {
        words[n - 1] = '\0';
    }
    trace_open_failed(device, name, classify_open_error(error), words, error);
}

void configure_line(HANDLE port) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(port, &dcb);
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.fParity = FALSE;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = 0;
    dcb.XoffLim = 0;
    dcb.XonChar = 0;
    dcb.XoffChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fErrorChar = TRUE;
    dcb.wReserved = 0;
    SetCommState(port, &dcb);

    // All five fields every time: a port keeps the time-outs its last user set.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(read_budget_ms());
    timeouts.WriteTotalTimeoutMultiplier = kWriteBudgetMsPerByte;
    timeouts.WriteTotalTimeoutConstant = 0;
    SetCommTimeouts(port, &timeouts);
}

}  // namespace

PortResult serial::open(int port) {
    char name[kPortNameSize];
    if (!format_port_name(port, name)) {
        g_port = INVALID_HANDLE_VALUE;
        TraceText too_long;
        too_long.add("COM").number(port);
        trace_failure(too_long.c_str(), too_long.c_str(), ERROR_INVALID_NAME);
        return open_failed(ERROR_INVALID_NAME);
    }
    // The Win32 device namespace reaches every port number; the plain name reaches COM10 and
    // above only through a compatibility table.
    char device[4 + kPortNameSize] = "\\\\.\\";
    std::memcpy(device + 4, name, sizeof name);
    trace_open(device);
    g_port =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (g_port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        trace_failure(device, name, error);
        return open_failed(error);
    }
    configure_line(g_port);
    PurgeComm(g_port, PURGE_TXCLEAR);
    PurgeComm(g_port, PURGE_RXCLEAR);
    return {};
}

// The write call's success flag decides; the count is for the trace.
PortResult serial::write(const std::uint8_t* data, std::uint32_t count) {
    DWORD done = 0;
    if (WriteFile(g_port, data, count, &done, nullptr) == FALSE) {
        return {PortStatus::Failed, done, GetLastError()};
    }
    return {PortStatus::Ok, done, 0};
}

// A read that the total time-out ended succeeds with fewer bytes.
PortResult serial::read(std::uint8_t* data, std::uint32_t count) {
    DWORD done = 0;
    if (ReadFile(g_port, data, count, &done, nullptr) == FALSE) {
        return {PortStatus::Failed, done, GetLastError()};
    }
    return {done < count ? PortStatus::TimedOut : PortStatus::Ok, done, 0};
}

void serial::close() {
    CloseHandle(g_port);
}

}  // namespace ventrix

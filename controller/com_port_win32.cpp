#include <windows.h>

#include <cstring>

#include "controller/com_port.h"
#include "controller/controller_trace.h"
#include "controller/net_port.h"
#include "platform/messages.h"

namespace ventrix {
namespace {

using platform::TraceText;

HANDLE g_port = nullptr;  // the process-wide handle: 0 until the first open

int open_failed() {
    platform::show_message(platform::MessageId::OpenPortFailed);
    return 0;
}

OpenFailure classify(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenFailure::NoSuchPort;
        case ERROR_ACCESS_DENIED:  // what a COM port another program holds answers
        case ERROR_SHARING_VIOLATION:
            return OpenFailure::Held;
        default:
            return OpenFailure::Other;
    }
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
    trace_open_failed(device, name, classify(error), words, error);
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
    timeouts.ReadTotalTimeoutConstant = 2000;
    timeouts.WriteTotalTimeoutMultiplier = 100;
    timeouts.WriteTotalTimeoutConstant = 0;
    SetCommTimeouts(port, &timeouts);
}

}  // namespace

int ComOpen(int port) {
    if (const int mapped = net::open_if_mapped(port); mapped >= 0) {
        return mapped;  // VENTRIX_PORTS sends this port over TCP
    }
    char name[kPortNameSize];
    if (!format_port_name(port, name)) {
        g_port = INVALID_HANDLE_VALUE;
        TraceText too_long;
        too_long.add("COM").number(port);
        trace_failure(too_long.c_str(), too_long.c_str(), ERROR_INVALID_NAME);
        return open_failed();
    }
    // The Win32 device namespace reaches every port number; the plain name reaches COM10 and
    // above only through a compatibility table.
    char device[4 + kPortNameSize] = "\\\\.\\";
    std::memcpy(device + 4, name, sizeof name);
    trace_open(device);
    g_port =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (g_port == INVALID_HANDLE_VALUE) {
        trace_failure(device, name, GetLastError());
        return open_failed();
    }
    configure_line(g_port);
    PurgeComm(g_port, PURGE_TXCLEAR);
    PurgeComm(g_port, PURGE_RXCLEAR);
    return 1;
}

int ComWrite(const std::uint8_t* data, std::uint32_t count, std::uint32_t* written) {
    if (net::in_use()) {
        return net::write(data, count, written);
    }
    DWORD done = 0;
    const BOOL ok = WriteFile(g_port, data, count, &done, nullptr);
    if (written != nullptr) {
        *written = done;
    }
    return ok ? 1 : 0;
}

int ComRead(std::uint8_t* data, std::uint32_t count, std::uint32_t* received) {
    if (net::in_use()) {
        return net::read(data, count, received);
    }
    DWORD done = 0;
    const BOOL ok = ReadFile(g_port, data, count, &done, nullptr);
    if (received != nullptr) {
        *received = done;
    }
    return ok ? 1 : 0;
}

void ComClose() {
    if (net::in_use()) {
        net::close();
        return;
    }
    CloseHandle(g_port);
}

}  // namespace ventrix

#include <windows.h>

#include <cstring>

#include "controller/com_port.h"
#include "platform/messages.h"

namespace ventrix {
namespace {

HANDLE g_port = nullptr;  // the process-wide handle: 0 until the first open

int open_failed() {
    platform::show_message(platform::MessageId::OpenPortFailed);
    return 0;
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
    char name[kPortNameSize];
    if (!format_port_name(port, name)) {
        g_port = INVALID_HANDLE_VALUE;
        return open_failed();
    }
    // The Win32 device namespace reaches every port number; the plain name reaches COM10 and
    // above only through a compatibility table.
    char device[4 + kPortNameSize] = "\\\\.\\";
    std::memcpy(device + 4, name, sizeof name);
    g_port =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (g_port == INVALID_HANDLE_VALUE) {
        return open_failed();
    }
    configure_line(g_port);
    PurgeComm(g_port, PURGE_TXCLEAR);
    PurgeComm(g_port, PURGE_RXCLEAR);
    return 1;
}

int ComWrite(const std::uint8_t* data, std::uint32_t count) {
    DWORD written = 0;
    return WriteFile(g_port, data, count, &written, nullptr) ? 1 : 0;
}

int ComRead(std::uint8_t* data, std::uint32_t count) {
    DWORD received = 0;
    return ReadFile(g_port, data, count, &received, nullptr) ? 1 : 0;
}

void ComClose() {
    CloseHandle(g_port);
}

}  // namespace ventrix

// The serial port of one exchange: opened, configured from scratch, written, read and closed
// within a single call. One process-wide handle serves the four operations; calls into the
// library must not overlap. Implemented once for Win32 and once for POSIX (termios).
#pragma once

#include <cstdint>

#include "controller/read_budget.h"

namespace ventrix {

enum class PortStatus : std::uint8_t {
    Ok,
    Failed,    // the open was refused, or the device failed the write or the read
    TimedOut,  // a read that ended at the read budget with fewer bytes than asked for
};

// What one port operation did, with the system's error number (errno or GetLastError()) when
// it failed, as a serial library hands back its return code and last error.
struct PortResult {
    PortStatus status = PortStatus::Ok;
    std::uint32_t count = 0;  // bytes written or received
    unsigned long error = 0;

    bool ok() const { return status == PortStatus::Ok; }
};

// Opens port n for exclusive reading and writing: "\\.\COM<n>" on Win32 (the device namespace
// reaches every number, COM10 and above too), "<dir>/COM<n>" on POSIX, a terminal only. Sets
// 9600 8N1 with no flow control, the time-outs above and empties the driver's buffers. On
// failure shows the open message and returns Failed.
PortResult ComOpen(int port);

// One write of exactly count bytes on the stored handle. The count that went out is for the
// trace; the exchange does not judge by it.
PortResult ComWrite(const std::uint8_t* data, std::uint32_t count);

// One read of count bytes within the read budget. A read that ran out of time with fewer bytes
// is TimedOut, not Failed: the frame checks catch the short reply. Failed means the device
// itself failed.
PortResult ComRead(std::uint8_t* data, std::uint32_t count);

// Closes the stored handle; the handle value stays stored.
void ComClose();

// The device name: "COM" and the decimal port number, sign included, in a 10-byte buffer.
// Returns false when the number's text is longer than the six characters that fit.
inline constexpr int kPortNameSize = 10;
bool format_port_name(int port, char (&name)[kPortNameSize]);

}  // namespace ventrix

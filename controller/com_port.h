// The serial port of one exchange: opened, configured from scratch, written, read and closed
// within a single call. One process-wide handle serves the four operations; calls into the
// library must not overlap. Implemented once for Win32 and once for POSIX (termios).
#pragma once

#include <cstdint>

namespace ventrix {

// Opens "COM<port>" for exclusive reading and writing, sets 9600 8N1 with no flow control,
// the time-outs (2000 ms for a whole read, 100 ms per byte written) and empties the driver's
// buffers. Returns 1 when the port opened; on failure shows the open message and returns 0.
int ComOpen(int port);

// One write of exactly count bytes on the stored handle; 1 on success. The bytes that went out
// are put in *written when it is given (for the trace; the exchange does not judge by them).
int ComWrite(const std::uint8_t* data, std::uint32_t count, std::uint32_t* written = nullptr);

// One read of count bytes within the 2000 ms time-out; 1 unless the device failed. A read that
// timed out with fewer bytes still returns 1: the frame checks catch the short reply. The
// bytes that arrived are put in *received when it is given (for the trace only).
int ComRead(std::uint8_t* data, std::uint32_t count, std::uint32_t* received = nullptr);

// Closes the stored handle; the handle value stays stored.
void ComClose();

// The device name: "COM" and the decimal port number, sign included, in a 10-byte buffer.
// Returns false when the number's text is longer than the six characters that fit.
inline constexpr int kPortNameSize = 10;
bool format_port_name(int port, char (&name)[kPortNameSize]);

}  // namespace ventrix

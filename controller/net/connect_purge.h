// What a mapped port does with the bytes that arrive between its connect and its request. A
// device server keeps what its serial line received while no client was connected (a reply
// that came after the last call had given up on it) and hands it to the next connection; the
// serial port's open purges such bytes from the driver, and a mapped port drops them here.
// Pure: the waiting and the reading are net_port.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controller/port_map.h"

namespace ventrix::net {

// How long the purge waits for held bytes. ser2net, for one, passes serial bytes on only
// after the line has been quiet for two character times (2.1 ms at 9600 baud, its default),
// and opens its line for each connection first: held bytes reached the client 3.3 ms after the
// connect at the median and 6.9 ms at the worst of 200 connections on a loaded machine
// (benchmarks/README.md). The window closes once nothing has arrived for the quiet time, three
// times that worst case, plus two connect times: a remote server sends what it holds one
// round trip after the connect returns. It never stays open longer than kPurgeLongestMs.
// The same wait serves rfc2217://, where the greeting also asks the server to purge its line.
// ser2net empties its line then, but what it had already taken from the line at its open
// still follows its answers, and its small writes wait for our acknowledgement of the last
// (Nagle), which the system delays by up to 40 ms (200 ms on Windows): such bytes came 22 ms
// and more after the last answer with the DLL under Wine, and were taken for the next call's
// reply. So every piece that arrives during the purge is acknowledged at once with a Telnet
// NOP (the first kPurgeNopsMost of them), and what the server holds then follows within its
// character delay (2.1 ms at 9600 baud) and a round trip: Telnet keeps the window open
// kPurgeAfterTelnetMs after it, data the full quiet time.
inline constexpr int kPurgeQuietMs = 20;
inline constexpr int kPurgeAfterTelnetMs = 10;
inline constexpr int kPurgeLongestMs = 250;
inline constexpr int kPurgeNopsMost = 16;
// On rfc2217:// the request should follow every answer to the greeting: an answer the client
// has not acknowledged when the reply is ready holds the reply back, as above. ser2net
// answers the line settings only once its line is open, and a connection made while it still
// closes the line of the last one has them held until the client sends again: a client whose
// purge is answered and whose settings are not after this quiet time sends a Telnet NOP,
// once more.
inline constexpr int kPurgeNudgeMs = 2;

class PurgeWindow {
  public:
    explicit PurgeWindow(double connect_ms);

    // Milliseconds still to wait for bytes, elapsed_ms after the connect; 0 once it closed.
    int wait_ms(double elapsed_ms) const;
    // Data bytes arrived elapsed_ms after the connect: the quiet time starts again.
    void data_arrived(double elapsed_ms) { data_ms_ = elapsed_ms; }
    // Only Telnet arrived: the window stays open at least kPurgeAfterTelnetMs more.
    void telnet_arrived(double elapsed_ms) { telnet_ms_ = elapsed_ms; }

  private:
    double quiet_ms_;
    double data_ms_ = 0;
    double telnet_ms_ = -kPurgeAfterTelnetMs;
};

// Whether what arrived before the request is the device server's own talk rather than a
// controller's reply, and goes to the read as it came: words followed by the server closing
// the connection (ser2net's "Device open failure"), or, on tcp://, Telnet negotiation from a
// server that speaks RFC 2217. Never when it begins as a controller's frame does.
bool server_talk(PortScheme scheme, bool connection_ended, const std::uint8_t* bytes,
                 std::size_t count);

}  // namespace ventrix::net

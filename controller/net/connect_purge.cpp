/*
 * Computes how long to keep listening after a connect and classifies what arrived meanwhile.
 */
#include "controller/net/connect_purge.h"

#include <algorithm>
#include <cmath>

#include "controller/frame.h"
#include "controller/telnet_codec.h"

namespace ventrix::net {

PurgeWindow::PurgeWindow(double connect_ms) : quiet_ms_(kPurgeQuietMs + 2 * connect_ms) {}

int PurgeWindow::wait_ms(double elapsed_ms) const {
    // After a 5 ms connect the quiet time is 30, so silence ends the window at 30 ms; Telnet at 25
    // extends it to 35.
    const double end = std::min(std::max(data_ms_ + quiet_ms_, telnet_ms_ + kPurgeAfterTelnetMs),
                                static_cast<double>(kPurgeLongestMs));
    // Rounded up, so a remaining fraction does not become 0 and close the window early.
    return end > elapsed_ms ? static_cast<int>(std::ceil(end - elapsed_ms)) : 0;
}

bool server_talk(PortScheme scheme, bool connection_ended, const std::uint8_t* bytes,
                 std::size_t count) {
    if (count == 0 || bytes[0] == kStartMarker[0]) {
        return false;
    }
    const bool negotiation = count >= 2 && bytes[0] == telnet::kIac && bytes[1] >= telnet::kSb &&
                             bytes[1] <= telnet::kDont;
    return connection_ended || (scheme == PortScheme::Tcp && negotiation);
}

}  // namespace ventrix::net

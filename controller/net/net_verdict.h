// Why an exchange on a mapped port failed, when the connection tells more than the frame
// checks do: the device server's own text in place of a reply, a scheme that does not match
// what the server speaks, the connection ended by the server mid-reply. Trace words only.
#pragma once

#include <cstdint>

#include "controller/exchange_verdict.h"
#include "platform/trace_text.h"

namespace ventrix {

// Writes the reason and returns true; false (nothing written) when the connection has nothing
// to add to describe(verdict). Call it while the mapped port is still open.
bool describe_net_failure(const ExchangeVerdict& verdict, const std::uint8_t* reply,
                          std::uint32_t received, platform::TraceText& out);

}  // namespace ventrix

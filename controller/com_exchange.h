// One request and one reply with the controller: build the frame, open the port, write, read
// the whole reply within the read time-out, check it, close. No retries.
#pragma once

#include <cstdint>

#include "controller/exchange_verdict.h"

namespace ventrix {

// On a valid reply (ok()) writes exactly reply_length bytes to reply_data; otherwise writes
// nothing and says where the exchange ended. reply_length is at most 245.
ExchangeVerdict ComExchange(int port, const std::uint8_t* payload, std::uint8_t payload_length,
                            std::uint8_t command, std::uint8_t address, std::uint8_t* reply_data,
                            std::uint8_t reply_length);

}  // namespace ventrix

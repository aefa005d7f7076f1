// One request and one reply with the controller: build the frame, open the port, write, read
// the whole reply within the read time-out, check it, close. No retries.
#pragma once

#include <cstdint>

namespace ventrix {

// Returns 1 and writes exactly reply_length bytes to reply_data when a valid reply arrived;
// returns 0 and writes nothing otherwise. reply_length is at most 245.
int ComExchange(int port, const std::uint8_t* payload, std::uint8_t payload_length,
                std::uint8_t command, std::uint8_t address, std::uint8_t* reply_data,
                std::uint8_t reply_length);

}  // namespace ventrix

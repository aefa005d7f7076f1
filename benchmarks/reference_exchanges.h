// The measured exchange written the way an integrator would without our library: once with
// libserial, once directly on termios and poll (the floor). Each is the whole sequence: open,
// configure 9600 8N1 raw, flush, write the request, read the reply within 2000 ms, validate,
// close.
#pragma once

#include <cstdint>
#include <string>

namespace benchmarks {

struct ExchangeResult {
    bool valid = false;
    std::int64_t read_returned_ns = 0;  // when the read of the reply finished (now_ns clock)
};

ExchangeResult termios_exchange(const std::string& path);

// Present only when the build found libserial.
ExchangeResult libserial_exchange(const std::string& path);

// The request frame of the measured exchange, and the check of a reply frame to it.
const std::uint8_t* measured_request();
bool reply_is_valid(const std::uint8_t* reply);

}  // namespace benchmarks

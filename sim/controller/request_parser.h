// Reassembles request frames from bytes that arrive in any pieces. A frame is recognised by its
// start marker, its length byte, its two check bytes and its end marker; anything else is
// skipped by looking for the next start marker and reported as rejected input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/controller/bytes.h"

namespace sim {

struct Request {
    std::uint8_t to = 0;
    std::uint8_t from = 0;
    std::uint8_t command = 0;
    Bytes payload;
    Bytes raw;  // the whole frame as it arrived
};

struct Rejected {
    Bytes bytes;
    std::string reason;
};

// One thing the parser found: a request or a stretch of rejected input, in arrival order.
struct ParseEvent {
    bool is_request = false;
    Request request;
    Rejected rejected;
};

class RequestParser {
  public:
    // Appends bytes and returns every complete frame and rejected stretch they finish.
    std::vector<ParseEvent> feed(std::span<const std::uint8_t> bytes);

    // Gives up on whatever is held (noise, or a frame that stopped arriving) and reports it as
    // rejected input. The server calls this when the line has gone quiet.
    std::vector<ParseEvent> flush();

    // Bytes held back: noise waiting to be reported or the start of an unfinished frame.
    std::size_t pending() const { return junk_.size() + buffer_.size(); }

  private:
    void scan(std::vector<ParseEvent>& out);
    void report_junk(std::vector<ParseEvent>& out);

    Bytes buffer_;  // starts with (a prefix of) the start marker, or is empty
    Bytes junk_;    // noise seen before the next start marker
};

}  // namespace sim

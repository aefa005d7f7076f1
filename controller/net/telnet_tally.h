// The server's Telnet commands during one call, counted by kind, so the trace can write each
// kind once and count its repeats: a server that floods a read with negotiation leaves a few
// lines, not one per command. Pure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controller/telnet_codec.h"
#include "platform/trace_text.h"

namespace ventrix::telnet {

class Tally {
  public:
    // Counts command; true when it is the first of its kind and there was room to keep the
    // kind (the trace writes it then).
    bool first_of_kind(const Command& command);
    // Some command was counted and not written.
    bool any_unwritten() const { return others_ > 0 || repeats_ > 0; }
    // "NOP 4000 more times, WILL BINARY 12 more times; 300 commands of further kinds"
    void describe_unwritten(platform::TraceText& out) const;

  private:
    static constexpr std::size_t kKinds = 16;
    struct Kind {
        Command first;
        std::uint64_t repeats = 0;
    };

    Kind kinds_[kKinds];
    std::size_t kind_count_ = 0;
    std::uint64_t repeats_ = 0;
    std::uint64_t others_ = 0;
};

}  // namespace ventrix::telnet

// Faults the simulator can put on a reply, shared by the simulator and the tests. Each has a
// text form (`cut:5`, `corrupt:9`, `slow:2500`, `silence`, ...) and a pure function turns a
// good reply frame and a fault into what goes onto the line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/controller/bytes.h"

namespace sim {

enum class FaultKind : std::uint8_t {
    None,
    Silence,         // no reply at all
    Cut,             // only the first param bytes
    Corrupt,         // byte param xor 0xFF
    WrongAddressee,  // to-address param (0x00 unless given) instead of the host's 0xFF
    WrongCommand,    // command code xor 0x01
    BadX,            // X xor 0xFF, S left as it was
    BadS,            // S xor 0xFF
    BadEnd,          // end marker xor 0xFF
    Noise,           // param noise bytes (3 unless given) before the frame
    Trailing,        // param extra bytes (4 unless given) after the frame
    Slow,            // the reply is sent param ms late
    Chunked,         // the reply in pieces of param bytes (1 unless given), 10 ms apart
    Vanish,          // the line disappears after param bytes of the reply
};

struct Fault {
    FaultKind kind = FaultKind::None;
    std::uint32_t param = 0;
    bool operator==(const Fault&) const = default;
};

inline constexpr std::chrono::milliseconds kChunkPause{10};

// Parses "name" or "name:number"; nullopt for anything else, with the reason (the range, for
// a number out of it) in *error when given. Names are those format_fault writes; a kind's
// default param applies when the number is left out.
std::optional<Fault> parse_fault(std::string_view text, std::string* error = nullptr);
std::string format_fault(const Fault& fault);
// One line listing every fault's text form, for help texts.
std::string fault_syntax();

// A fault as a menu offers it: its name, whether it takes a number ("name:N"), must have one,
// and the number's default and range.
struct FaultChoice {
    std::string_view name;
    bool takes_number;
    bool needs_number;
    std::uint32_t default_number;
    std::uint32_t min_number;
    std::uint32_t max_number;
};
// Every fault but "none", in the order fault_syntax lists them.
std::vector<FaultChoice> fault_choices();

struct Chunk {
    std::chrono::milliseconds delay{0};  // pause before these bytes go out
    Bytes bytes;
    bool operator==(const Chunk&) const = default;
};

// What to do on the line: send the chunks in order, then hang up if asked.
struct Transmission {
    std::vector<Chunk> chunks;
    bool hang_up = false;
    Bytes all_bytes() const;  // the chunks' bytes, joined
};

Transmission shape_reply(std::span<const std::uint8_t> reply, const Fault& fault);

// Which fault the next exchange gets: a one-shot fault first, otherwise the standing one.
class FaultPlan {
  public:
    void set_standing(const Fault& fault) { standing_ = fault; }
    void set_once(const Fault& fault) { once_ = fault; }
    void clear() { *this = {}; }
    // The fault for this exchange; a one-shot fault is used up.
    Fault take();
    const Fault& standing() const { return standing_; }
    const std::optional<Fault>& once() const { return once_; }

  private:
    Fault standing_;
    std::optional<Fault> once_;
};

}  // namespace sim

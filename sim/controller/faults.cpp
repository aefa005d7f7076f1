/*
 * Converts faults between their text form and a Fault value, and applies a Fault to a reply to
 * give the chunks, delays and hang-up for the line. The parser, the formatter, the help text and
 * the menu list all read one table, kSyntax. shape_reply hands the reply to shape_frame, which
 * works on a copy: it tries the in-place changes in alter first, then the faults that drop, add,
 * delay or split bytes. FaultPlan keeps the state between exchanges and picks the fault for the
 * next one.
 */
#include "sim/controller/faults.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "controller/frame.h"
#include "numbers/number_text.h"

namespace sim {
namespace {

enum class Param : std::uint8_t { None, Required, Optional };

struct FaultSyntax {
    FaultKind kind;
    const char* name;
    Param param;
    std::uint32_t default_param;
    std::uint32_t min_param;
    std::uint32_t max_param;
};

// The longest reply any command gets is 33 bytes (22 payload bytes): a position past its end
// would change nothing, so it is refused rather than silently ignored.
constexpr std::uint32_t kLongestReply = 33;
// Positions count from 0, so the last one in a 33-byte reply is 32, and cut:33 would keep the
// whole of it. Vanish may go up to 33, since hanging up after a complete reply still has an
// effect.
constexpr std::uint32_t kLastPosition = kLongestReply - 1;
constexpr std::uint32_t kMaxCount = 1024;   // noise and trailing bytes
constexpr std::uint32_t kMaxDelay = 60000;  // milliseconds: far beyond any host's time-out

// Every FaultKind needs a row, because syntax_of counts on finding one. The wrong-addressee limit
// of 0xFE leaves out the host's own 0xFF, which would change nothing.
constexpr std::array<FaultSyntax, 14> kSyntax{{
    {FaultKind::None, "none", Param::None, 0, 0, 0},
    {FaultKind::Silence, "silence", Param::None, 0, 0, 0},
    {FaultKind::Cut, "cut", Param::Required, 0, 0, kLastPosition},
    {FaultKind::Corrupt, "corrupt", Param::Required, 0, 0, kLastPosition},
    {FaultKind::WrongAddressee, "wrong-addressee", Param::Optional, 0x00, 0, 0xFE},
    {FaultKind::WrongCommand, "wrong-command", Param::None, 0, 0, 0},
    {FaultKind::BadX, "bad-x", Param::None, 0, 0, 0},
    {FaultKind::BadS, "bad-s", Param::None, 0, 0, 0},
    {FaultKind::BadEnd, "bad-end", Param::None, 0, 0, 0},
    {FaultKind::Noise, "noise", Param::Optional, 3, 0, kMaxCount},
    {FaultKind::Trailing, "trailing", Param::Optional, 4, 0, kMaxCount},
    {FaultKind::Slow, "slow", Param::Required, 0, 0, kMaxDelay},
    {FaultKind::Chunked, "chunked", Param::Optional, 1, 1, kLongestReply},
    {FaultKind::Vanish, "vanish", Param::Required, 0, 0, kLongestReply},
}};

// Filler for noise and trailing bytes: never a start or an end marker byte.
constexpr std::array<std::uint8_t, 5> kFiller{0x00, 0xFF, 0x11, 0x13, 0x7E};

const FaultSyntax& syntax_of(FaultKind kind) {
    return *std::find_if(kSyntax.begin(), kSyntax.end(),
                         [kind](const FaultSyntax& s) { return s.kind == kind; });
}

std::optional<Fault> refuse(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return std::nullopt;
}

// Repeats kFiller from its start, so the bytes are the same on every run: filler(7) gives 00 FF 11
// 13 7E 00 FF.
Bytes filler(std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = kFiller[i % kFiller.size()];
    }
    return out;
}

// Inverts all eight bits, so the byte is sure to change. A position past the end is ignored:
// corrupt:20 leaves a 14-byte reply as it was.
void flip(Bytes& frame, std::size_t at) {
    if (at < frame.size()) {
        frame[at] ^= 0xFF;
    }
}

// The faults that change bytes in place; false for the others.
bool alter(Bytes& frame, const Fault& fault) {
    // The payload length is what remains after the fixed bytes, so the reply must be a complete
    // frame or the unsigned subtraction wraps. X, S and the end marker follow the payload in that
    // order, hence the offsets n, n + 1 and n + 2 below.
    const std::size_t n = frame.size() - ventrix::kFrameOverhead;
    switch (fault.kind) {
        case FaultKind::Corrupt:
            flip(frame, fault.param);
            return true;
        case FaultKind::WrongAddressee:
            frame[4] = static_cast<std::uint8_t>(fault.param);
            return true;
        case FaultKind::WrongCommand:
            // Flipping the lowest bit always gives a different code: 0x32 becomes 0x33.
            frame[6] ^= 0x01;
            return true;
        case FaultKind::BadX:
            flip(frame, ventrix::kPayloadOffset + n);
            return true;
        case FaultKind::BadS:
            flip(frame, ventrix::kPayloadOffset + n + 1);
            return true;
        case FaultKind::BadEnd:
            flip(frame, ventrix::kPayloadOffset + n + 2);
            return true;
        default:
            return false;
    }
}

// size must be at least 1, as parse_fault ensures, or the loop would not advance. A 14-byte frame
// with size 5 gives pieces of 5, 5 and 4 bytes, the first without delay and each later one after
// kChunkPause.
Transmission pieces(const Bytes& frame, std::size_t size) {
    Transmission t;
    for (std::size_t at = 0; at < frame.size(); at += size) {
        const std::size_t end = std::min(frame.size(), at + size);
        t.chunks.push_back(
            {at == 0 ? std::chrono::milliseconds{0} : kChunkPause,
             Bytes(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(end))});
    }
    return t;
}

Bytes first(const Bytes& frame, std::size_t count) {
    return Bytes(frame.begin(), frame.begin() + static_cast<long>(std::min(count, frame.size())));
}

// The transmission for a fault, before empty pieces are dropped.
Transmission shape_frame(std::span<const std::uint8_t> reply, const Fault& fault) {
    Bytes frame(reply.begin(), reply.end());
    // These faults keep the frame's length and go out as one chunk. For the other kinds alter
    // returns false with the frame untouched, so the switch below starts from the good reply.
    if (alter(frame, fault)) {
        return {{{std::chrono::milliseconds{0}, frame}}, false};
    }
    switch (fault.kind) {
        case FaultKind::Silence:
            return {};
        case FaultKind::Cut:
            return {{{std::chrono::milliseconds{0}, first(frame, fault.param)}}, false};
        case FaultKind::Noise: {
            Bytes out = filler(fault.param);
            out.insert(out.end(), frame.begin(), frame.end());
            return {{{std::chrono::milliseconds{0}, out}}, false};
        }
        case FaultKind::Trailing: {
            const Bytes extra = filler(fault.param);
            frame.insert(frame.end(), extra.begin(), extra.end());
            return {{{std::chrono::milliseconds{0}, frame}}, false};
        }
        case FaultKind::Slow:
            return {{{std::chrono::milliseconds{fault.param}, frame}}, false};
        case FaultKind::Chunked:
            return pieces(frame, fault.param);
        case FaultKind::Vanish:
            return {{{std::chrono::milliseconds{0}, first(frame, fault.param)}}, true};
        default:
            return {{{std::chrono::milliseconds{0}, frame}}, false};
    }
}

}  // namespace

std::optional<Fault> parse_fault(std::string_view text, std::string* error) {
    const std::size_t colon = text.find(':');
    const std::string name(text.substr(0, colon));
    const auto* s = std::find_if(kSyntax.begin(), kSyntax.end(),
                                 [&name](const FaultSyntax& f) { return name == f.name; });
    if (s == kSyntax.end()) {
        return refuse(error, "unknown fault (one of: " + fault_syntax() + ")");
    }
    if (colon == std::string_view::npos) {
        if (s->param == Param::Required) {
            return refuse(error, name + " needs a number: " + name + ":N");
        }
        return Fault{s->kind, s->default_param};
    }
    if (s->param == Param::None) {
        return refuse(error, name + " takes no number");
    }
    // The parser is given the upper limit and the lower one is checked below, so chunked:0 is
    // refused with the range 1-33.
    const numbers::ParsedNumber parsed =
        numbers::parse_unsigned(text.substr(colon + 1), s->max_param);
    if (parsed.outcome == numbers::NumberText::NotANumber) {
        return refuse(error, name + ": not a number");
    }
    if (parsed.outcome == numbers::NumberText::OutOfRange || parsed.value < s->min_param) {
        return refuse(error, name + ": out of range " + std::to_string(s->min_param) + "-" +
                                 std::to_string(s->max_param));
    }
    return Fault{s->kind, static_cast<std::uint32_t>(parsed.value)};
}

// Writes the number even when it equals the default: "noise" parses to param 3 and comes back as
// "noise:3", which parses to an equal Fault.
std::string format_fault(const Fault& fault) {
    const FaultSyntax& s = syntax_of(fault.kind);
    std::string text = s.name;
    if (s.param != Param::None) {
        text += ':' + std::to_string(fault.param);
    }
    return text;
}

std::string fault_syntax() {
    std::string text;
    for (const FaultSyntax& s : kSyntax) {
        text += text.empty() ? "" : ", ";
        text += s.name;
        text += s.param == Param::Required ? ":N" : s.param == Param::Optional ? "[:N]" : "";
    }
    return text;
}

std::vector<FaultChoice> fault_choices() {
    std::vector<FaultChoice> choices;
    for (const FaultSyntax& s : kSyntax) {
        if (s.kind != FaultKind::None) {
            choices.push_back({s.name, s.param != Param::None, s.param == Param::Required,
                               s.default_param, s.min_param, s.max_param});
        }
    }
    return choices;
}

Bytes Transmission::all_bytes() const {
    Bytes out;
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    }
    return out;
}

Transmission shape_reply(std::span<const std::uint8_t> reply, const Fault& fault) {
    Transmission t = shape_frame(reply, fault);
    // A chunk can end up empty, as with cut:0 or vanish:0. Dropping it makes cut:0 the same as
    // silence, while vanish:0 still has hang_up set.
    std::erase_if(t.chunks, [](const Chunk& c) { return c.bytes.empty(); });
    return t;
}

Fault FaultPlan::take() {
    if (once_) {
        // Copied out first, because reset destroys the stored fault.
        const Fault f = *once_;
        once_.reset();
        return f;
    }
    return standing_;
}

}  // namespace sim

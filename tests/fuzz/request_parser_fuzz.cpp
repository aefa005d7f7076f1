// Fuzzing of the simulator's request parser: whatever arrives, and in whatever pieces, it must
// not crash or read past its input, every request it reports must re-encode to exactly the
// bytes it came from, every byte must be accounted for once and in order, and the pieces the
// bytes came in must not change what it finds.
//
// Input: [0] seed of the piece sizes, then the bytes on the line.
#include <cstdio>
#include <cstdlib>

#include "sim/controller/request_parser.h"
#include "tests/support/reference_frame.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "request_parser_fuzz: %s\n", what);
        std::abort();
    }
}

using Events = std::vector<sim::ParseEvent>;

void append(Events& to, Events from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Feeds the line in pieces of 1 to 16 bytes chosen from seed, then gives up on what is held.
Events parse_in_pieces(std::span<const std::uint8_t> line, std::uint32_t seed) {
    sim::RequestParser parser;
    Events events;
    std::size_t at = 0;
    while (at < line.size()) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t piece = std::min<std::size_t>((seed >> 16) % 16 + 1, line.size() - at);
        // Each piece in a buffer of its own, so reading past it is caught.
        const reference::Bytes copy(line.begin() + static_cast<long>(at),
                                    line.begin() + static_cast<long>(at + piece));
        append(events, parser.feed(copy));
        at += piece;
    }
    append(events, parser.flush());
    require(parser.pending() == 0, "bytes still held after a flush");
    return events;
}

const reference::Bytes& bytes_of(const sim::ParseEvent& e) {
    return e.is_request ? e.request.raw : e.rejected.bytes;
}

void check_events(const Events& events, std::span<const std::uint8_t> line) {
    reference::Bytes seen;
    for (const sim::ParseEvent& e : events) {
        const reference::Bytes& b = bytes_of(e);
        require(!b.empty(), "an event without bytes");
        seen.insert(seen.end(), b.begin(), b.end());
        if (!e.is_request) {
            continue;
        }
        const sim::Request& r = e.request;
        require(r.raw.size() == r.payload.size() + 11, "request size does not match its payload");
        require(r.raw == reference::encode(r.to, r.from, r.command,
                                           static_cast<std::uint8_t>(r.payload.size()), r.payload),
                "request does not re-encode to the bytes it came from");
    }
    require(std::equal(seen.begin(), seen.end(), line.begin(), line.end()),
            "bytes lost, duplicated or reordered");
}

// What the parser found, with neighbouring rejected stretches joined: where one stretch of
// rejected input is cut into several reports depends on when bytes arrived, and does not count.
Events joined(const Events& events) {
    Events out;
    for (const sim::ParseEvent& e : events) {
        if (!e.is_request && !out.empty() && !out.back().is_request) {
            auto& into = out.back().rejected.bytes;
            into.insert(into.end(), e.rejected.bytes.begin(), e.rejected.bytes.end());
        } else {
            out.push_back(e);
        }
    }
    return out;
}

bool same_events(const Events& a, const Events& b) {
    const Events ja = joined(a);
    const Events jb = joined(b);
    return std::equal(ja.begin(), ja.end(), jb.begin(), jb.end(),
                      [](const sim::ParseEvent& x, const sim::ParseEvent& y) {
                          return x.is_request == y.is_request && bytes_of(x) == bytes_of(y);
                      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::span<const std::uint8_t> line(data + 1, size - 1);
    const Events pieces = parse_in_pieces(line, data[0]);
    check_events(pieces, line);
    sim::RequestParser parser;
    const reference::Bytes copy(line.begin(), line.end());
    Events at_once = parser.feed(copy);
    append(at_once, parser.flush());
    require(same_events(pieces, at_once), "the pieces the bytes came in changed what was found");
    return 0;
}

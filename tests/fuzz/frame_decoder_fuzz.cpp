// Fuzzing of the frame decoder: whatever arrives in either direction and in whatever pieces, it
// must not crash or read past its input, every byte must come out once and in order in its own
// direction, a frame it calls ok must check out, and splitting a direction's bytes into smaller
// pieces must not change what it finds.
//
// Input: [0] seed of the piece sizes and directions, then the bytes on the line.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "decoder/frame_decoder.h"
#include "decoder/frame_json.h"
#include "decoder/frame_text.h"

namespace {

using decoder::DecodedFrame;
using decoder::FrameDirection;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "frame_decoder_fuzz: %s\n", what);
        std::abort();
    }
}

struct Piece {
    FrameDirection direction;
    std::span<const std::uint8_t> bytes;
};

std::vector<DecodedFrame> decode(const std::vector<Piece>& pieces) {
    decoder::FrameDecoder decoder;
    std::vector<DecodedFrame> out;
    for (const Piece& p : pieces) {
        for (DecodedFrame& f : decoder.feed(p.direction, p.bytes)) {
            out.push_back(std::move(f));
        }
    }
    for (DecodedFrame& f : decoder.flush_all()) {
        out.push_back(std::move(f));
    }
    return out;
}

// Every byte once, in order, in its own direction.
void check_accounting(const std::vector<Piece>& pieces, const std::vector<DecodedFrame>& found) {
    for (FrameDirection d : {FrameDirection::Request, FrameDirection::Reply}) {
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
        for (const Piece& p : pieces) {
            if (p.direction == d) {
                in.insert(in.end(), p.bytes.begin(), p.bytes.end());
            }
        }
        for (const DecodedFrame& f : found) {
            if (f.direction == d) {
                out.insert(out.end(), f.raw.begin(), f.raw.end());
            }
        }
        require(in == out, "bytes lost, repeated or reordered");
    }
}

void check_frames(const std::vector<DecodedFrame>& found) {
    for (const DecodedFrame& f : found) {
        if (f.kind == decoder::DecodedKind::Frame) {
            require(f.raw.size() >= 11 && f.raw.size() == f.payload.size() + 11, "frame size");
            if (f.verdict == ventrix::FrameVerdict::Ok) {
                require(f.x.ok() && f.s.ok() && f.end.ok(), "an ok frame that does not check out");
            }
        }
        // Both text forms must be writable for anything found.
        require(!decoder::format_frame_line(f).empty(), "no line");
        require(decoder::format_frame_json(f).front() == '{', "no JSON object");
    }
}

using Key = std::tuple<decoder::DecodedKind, std::vector<std::uint8_t>, ventrix::FrameVerdict,
                       std::optional<std::uint8_t>>;

// What was found in one direction, with noise that follows noise taken as one stretch (noise is
// reported as it comes, so pieces may cut it up).
std::vector<Key> found_in(FrameDirection d, const std::vector<DecodedFrame>& found) {
    std::vector<Key> keys;
    for (const DecodedFrame& f : found) {
        if (f.direction != d) {
            continue;
        }
        if (f.kind == decoder::DecodedKind::Noise && !keys.empty() &&
            std::get<0>(keys.back()) == decoder::DecodedKind::Noise) {
            auto& raw = std::get<1>(keys.back());
            raw.insert(raw.end(), f.raw.begin(), f.raw.end());
            continue;
        }
        keys.emplace_back(f.kind, f.raw, f.verdict, f.request_code);
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    std::uint32_t seed = data[0] * 2654435761U + 1;
    const std::span<const std::uint8_t> line(data + 1, size - 1);
    // Pieces of 1 to 16 bytes, a direction each; and the same with a direction's consecutive
    // pieces joined.
    std::vector<Piece> pieces;
    std::vector<Piece> joined;
    for (std::size_t at = 0; at < line.size();) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % 16, line.size() - at);
        const auto d = ((seed >> 8) & 3) == 0 ? FrameDirection::Reply : FrameDirection::Request;
        pieces.push_back({d, line.subspan(at, n)});
        if (!joined.empty() && joined.back().direction == d) {
            joined.back().bytes = line.subspan(joined.back().bytes.data() - line.data(),
                                               joined.back().bytes.size() + n);
        } else {
            joined.push_back({d, line.subspan(at, n)});
        }
        at += n;
    }
    const std::vector<DecodedFrame> found = decode(pieces);
    check_accounting(pieces, found);
    check_frames(found);
    const std::vector<DecodedFrame> whole = decode(joined);
    for (FrameDirection d : {FrameDirection::Request, FrameDirection::Reply}) {
        require(found_in(d, found) == found_in(d, whole), "the pieces changed what was found");
    }
    return 0;
}

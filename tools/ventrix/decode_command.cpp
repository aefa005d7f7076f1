#include "tools/ventrix/decode_command.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>

#include "decoder/frame_json.h"
#include "decoder/frame_text.h"
#include "tools/ventrix/decode_input.h"
#include "tools/ventrix/noise_joiner.h"

namespace ventrix_cli {
namespace {

void print(std::ostream& out, const std::vector<decoder::DecodedFrame>& frames, bool json) {
    for (const decoder::DecodedFrame& f : frames) {
        out << (json ? decoder::format_frame_json(f) : decoder::format_frame_line(f)) << '\n';
    }
}

// A piece goes to the decoder this many bytes at a time, each part's frames printed before the
// next is fed: a line of many megabytes is never held as frames all at once. What is found
// does not depend on how the bytes are cut, and noise the cuts split is joined again, so the
// output is the one the whole piece gives.
constexpr std::size_t kFeedBytes = std::size_t{64} * 1024;

void feed_piece(decoder::FrameDecoder& decoder, const InputPiece& piece,
                std::optional<std::int64_t> time, std::ostream& out, bool json) {
    NoiseJoiner noise;
    const std::span<const std::uint8_t> bytes(piece.bytes);
    for (std::size_t at = 0; at < bytes.size(); at += kFeedBytes) {
        const std::size_t count = std::min(kFeedBytes, bytes.size() - at);
        print(out, noise.pass(decoder.feed(piece.direction, bytes.subspan(at, count), time)), json);
    }
    print(out, noise.flush(), json);
}

}  // namespace

int run_decode(std::istream& in, std::ostream& out, std::ostream& err, bool json) {
    InputReader reader;
    // One decoder per process of a trace, so that interleaved calls are paired correctly.
    std::map<std::string, decoder::FrameDecoder> decoders;
    std::optional<std::int64_t> origin;  // times are shown from the first one in the input
    std::string text;
    int line_number = 0;
    int unreadable = 0;
    while (std::getline(in, text)) {
        ++line_number;
        const InputLine line = reader.read(text);
        if (!line.error.empty()) {
            err << "ventrix-cli decode: line " << line_number << ": " << line.error << '\n';
            ++unreadable;
            continue;
        }
        std::optional<std::int64_t> time;
        if (line.time_us) {
            origin = origin.value_or(*line.time_us);
            time = *line.time_us - *origin;
        }
        decoder::FrameDecoder& decoder = decoders[line.source];
        for (const InputPiece& piece : line.pieces) {
            feed_piece(decoder, piece, time, out, json);
        }
        if (line.ends_reply) {
            print(out, decoder.flush(decoder::FrameDirection::Reply), json);
            print(out, decoder.host_gave_up(), json);  // a read that ended with nothing
        }
        if (time) {
            print(out, decoder.expire(*time), json);  // a silent controller, by the clock
        }
    }
    for (auto& [source, decoder] : decoders) {
        print(out, decoder.flush_all(), json);
    }
    out.flush();
    return unreadable > 0 ? 1 : 0;
}

}  // namespace ventrix_cli

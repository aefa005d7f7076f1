#include "controller/foreign_reply.h"

#include <algorithm>

namespace ventrix {
namespace {

// A frame or line noise can hold a printable byte or two; a device server's message is words.
constexpr std::size_t kLeastText = 4;

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;

bool printable(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

bool text_byte(std::uint8_t byte) {
    return printable(byte) || byte == '\r' || byte == '\n' || byte == '\t';
}

}  // namespace

ForeignReply classify_foreign(const std::uint8_t* bytes, std::size_t count) {
    if (count >= 2 && bytes[0] == kIac &&
        (bytes[1] == kSb || (bytes[1] >= kWill && bytes[1] <= kDont))) {
        return ForeignReply::Telnet;
    }
    const std::size_t lead = std::min(count, kLeastText);
    const bool text = count >= kLeastText && std::all_of(bytes, bytes + lead, printable) &&
                      std::all_of(bytes + lead, bytes + count, text_byte);
    return text ? ForeignReply::Text : ForeignReply::None;
}

Quote quote_of(const std::uint8_t* text, std::size_t count) {
    const std::uint8_t* end =
        std::find_if(text, text + count, [](std::uint8_t b) { return b == '\r' || b == '\n'; });
    const auto line = static_cast<std::size_t>(end - text);
    // Without its line end, the line may go on past what arrived.
    return {std::min(line, kQuoteSize), line > kQuoteSize || end == text + count};
}

}  // namespace ventrix

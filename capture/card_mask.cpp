#include "capture/card_mask.h"

#include <algorithm>
#include <cstring>

#include "controller/command_table.h"
#include "controller/frame.h"
#include "numbers/number_text.h"

namespace capture {
namespace {

using decoder::DecodedKind;
using decoder::FrameDirection;
using ventrix::kPayloadOffset;

constexpr int kRounds = 4;
constexpr std::size_t kHexKeyDigits = 16;

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The payload's length as the frame's bytes give it: a whole frame ends with X, S and the end
// marker; a cut one says by its length byte what it would have held.
std::size_t payload_length(const std::vector<std::uint8_t>& raw, DecodedKind kind) {
    return kind == DecodedKind::Frame ? raw.size() - ventrix::kFrameOverhead : raw[7];
}

}  // namespace

std::optional<MaskKey> parse_mask_key(std::string_view text) {
    if (text.size() != kHexKeyDigits) {
        return std::nullopt;
    }
    const std::string hex = "0x" + std::string(text);
    const auto parsed = numbers::parse_unsigned(hex, UINT64_MAX);
    if (parsed.outcome != numbers::NumberText::Ok) {
        return std::nullopt;
    }
    return MaskKey{parsed.value};
}

// A four-round Feistel network on the two 16-bit halves: a permutation of the 32-bit values.
Serial CardMask::mask(const Serial& serial) const {
    std::uint32_t left = (std::uint32_t{serial[0]} << 8) | serial[1];
    std::uint32_t right = (std::uint32_t{serial[2]} << 8) | serial[3];
    for (int round = 0; round < kRounds; ++round) {
        const std::uint64_t f = mix(key_.value ^ (std::uint64_t(round) << 32) ^ right);
        const std::uint32_t next = left ^ static_cast<std::uint32_t>(f & 0xFFFF);
        left = right;
        right = next;
    }
    return {static_cast<std::uint8_t>(left >> 8), static_cast<std::uint8_t>(left),
            static_cast<std::uint8_t>(right >> 8), static_cast<std::uint8_t>(right)};
}

void CardMask::mask_entries(std::vector<std::uint8_t>& raw, std::size_t payload_end) {
    const std::size_t end = std::min(payload_end, raw.size());
    for (std::size_t at = kPayloadOffset + 1; at + 4 <= end; at += ventrix::kWireEntrySize) {
        Serial serial{};
        std::copy_n(raw.begin() + static_cast<long>(at), 4, serial.begin());
        const Serial masked = mask(serial);
        seen_.emplace(serial, masked);
        std::copy(masked.begin(), masked.end(), raw.begin() + static_cast<long>(at));
    }
}

void CardMask::mask_known(std::vector<std::uint8_t>& raw, std::size_t from, std::size_t to) const {
    to = std::min(to, raw.size());
    for (std::size_t at = from; at + 4 <= to;) {
        Serial window{};
        std::copy_n(raw.begin() + static_cast<long>(at), 4, window.begin());
        const auto known = seen_.find(window);
        if (known == seen_.end()) {
            ++at;
            continue;
        }
        std::copy(known->second.begin(), known->second.end(), raw.begin() + static_cast<long>(at));
        at += 4;
    }
}

void CardMask::mask_frame(FrameDirection direction, std::vector<std::uint8_t>& raw,
                          DecodedKind kind) {
    if ((kind != DecodedKind::Frame && kind != DecodedKind::Cut) || raw.size() < kPayloadOffset) {
        return;
    }
    const ventrix::CommandRow* row = ventrix::find_command(raw[6]);
    if (row == nullptr) {
        return;
    }
    const std::size_t n = payload_length(raw, kind);
    const std::size_t end = kPayloadOffset + n;
    const bool entries = direction == FrameDirection::Request && row->request->entries;
    const bool record = direction == FrameDirection::Reply && row->out.name != nullptr &&
                        std::strcmp(row->out.name, "record") == 0;
    if (!entries && !record) {
        return;
    }
    // What the check bytes were off by, kept so that a wrong one stays wrong by as much.
    const std::size_t in_frame = std::min(end, raw.size()) - kPayloadOffset;
    const ventrix::FrameChecks before =
        ventrix::payload_checks(raw.data() + kPayloadOffset, in_frame);
    if (entries) {
        mask_entries(raw, end);
    } else {
        const std::size_t slice = kPayloadOffset + row->out.offset;
        mask_known(raw, slice, slice + row->out.length);
    }
    const ventrix::FrameChecks after =
        ventrix::payload_checks(raw.data() + kPayloadOffset, in_frame);
    if (raw.size() > end) {
        raw[end] = static_cast<std::uint8_t>(after.x ^ (raw[end] ^ before.x));
    }
    if (raw.size() > end + 1) {
        raw[end + 1] = static_cast<std::uint8_t>(after.s + (raw[end + 1] - before.s));
    }
}

}  // namespace capture

// Masks card serials in the frames of a capture that leaves a site: the four bytes of every list
// entry a request carries (Pelmora_AddList and the list delete), and, in the record a reply
// carries, any four bytes equal to a serial masked before. A keyed permutation of the 32-bit
// serials: the same serial always gets the same mask under one key, two serials never the same
// one. The check bytes are recomputed so that the masked frame checks as the original did (a
// frame with a wrong X or S keeps the same error). Pure.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "decoder/frame_decoder.h"

namespace capture {

using Serial = std::array<std::uint8_t, 4>;

struct MaskKey {
    std::uint64_t value = 0;
};

// "0123456789ABCDEF": 16 hex digits; nothing otherwise.
std::optional<MaskKey> parse_mask_key(std::string_view text);

class CardMask {
  public:
    explicit CardMask(MaskKey key) : key_(key) {}

    Serial mask(const Serial& serial) const;
    // Masks the serials in a frame's bytes (a whole frame or one cut short) in place; other
    // frames and noise are left as they are.
    void mask_frame(decoder::FrameDirection direction, std::vector<std::uint8_t>& raw,
                    decoder::DecodedKind kind);

  private:
    void mask_entries(std::vector<std::uint8_t>& raw, std::size_t payload_end);
    void mask_known(std::vector<std::uint8_t>& raw, std::size_t from, std::size_t to) const;

    MaskKey key_;
    std::map<Serial, Serial> seen_;  // the serials masked so far in list entries
};

}  // namespace capture

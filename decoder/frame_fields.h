// The payload of a frame as named fields, read from the command table: a request by its
// payload shape, a reply by the bytes its command hands to the caller.
#pragma once

#include <cstdint>
#include <optional>

#include "decoder/frame_decoder.h"

namespace decoder {

// The field of a record's index: in a delete request, and echoed in a record reply.
inline constexpr const char* kIndexField = "index";

// The record index a frame names: a record read's or delete's request, a record reply's echo.
std::optional<std::uint32_t> record_index(const DecodedFrame& frame);

// Fills frame.fields (and frame.note when the payload does not fit the command) from
// frame.command, frame.direction and frame.payload.
void decode_fields(DecodedFrame& frame);

}  // namespace decoder

// The payload of a frame as named fields, read from the command table: a request by its
// payload shape, a reply by the bytes its command hands to the caller.
#pragma once

#include "tools/decoder/frame_decoder.h"

namespace decoder {

// Fills frame.fields (and frame.note when the payload does not fit the command) from
// frame.command, frame.direction and frame.payload.
void decode_fields(DecodedFrame& frame);

}  // namespace decoder

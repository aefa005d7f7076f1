// A decoded frame as one JSON object: the one shape `ventrix-cli decode --json`, the monitor and
// the bench console's frame log all give (docs/bench-api.md, "A decoded frame"). Every member
// is always there, null where it does not apply.
#pragma once

#include "decoder/frame_decoder.h"
#include "json/json_text.h"

namespace decoder {

fee_json::Json frame_json(const DecodedFrame& frame);

// frame_json as one line of text, without the newline.
std::string format_frame_json(const DecodedFrame& frame);

}  // namespace decoder

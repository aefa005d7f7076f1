// Decides what the controller does with one request frame: whether it is addressed to it,
// what the model replies, and the reply frame that goes back to the sender.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/controller/controller_model.h"
#include "sim/controller/request_parser.h"

namespace sim {

// The addresses the controller answers: its own, or every one.
struct AddressFilter {
    bool any = false;
    std::uint8_t address = 1;
    bool accepts(std::uint8_t to) const { return any || to == address; }
    bool operator==(const AddressFilter&) const = default;
};

// "any", or an address in decimal or 0x-hex (0-255).
std::optional<AddressFilter> parse_address(std::string_view text);
std::string format_address(const AddressFilter& filter);

struct Response {
    std::optional<Bytes> reply;  // the whole reply frame; nothing when the request goes unanswered
    std::string note;            // why it goes unanswered
};

// Carries out request on model when it is meant for this controller. The write-only command
// takes effect whoever it is addressed to and is never answered.
Response respond(ControllerModel& model, const Request& request, const AddressFilter& filter);

}  // namespace sim

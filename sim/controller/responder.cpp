/*
 * Turns one parsed request into a reply frame or a note saying why there is none, and converts the
 * address filter to and from text. respond looks the command up first, then applies a write-only
 * command, then checks the address, and only then asks the model for a payload to frame.
 */
#include "sim/controller/responder.h"

#include <cstdio>

#include "controller/command_table.h"
#include "controller/frame.h"
#include "numbers/number_text.h"

namespace sim {
namespace {

std::string code_text(std::uint8_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

Bytes reply_frame(const Request& request, std::uint8_t from, const Bytes& payload) {
    Bytes frame(payload.size() + ventrix::kFrameOverhead);
    ventrix::build_frame(request.from, from, request.command, payload.data(),
                         static_cast<std::uint8_t>(payload.size()), frame.data());
    return frame;
}

}  // namespace

std::optional<AddressFilter> parse_address(std::string_view text) {
    if (text == "any") {
        return AddressFilter{true, 0};
    }
    // The 0xFF limit is what lets the value be narrowed to one byte below without loss.
    const numbers::ParsedNumber parsed = numbers::parse_unsigned(text, 0xFF);
    if (parsed.outcome != numbers::NumberText::Ok) {
        return std::nullopt;
    }
    return AddressFilter{false, static_cast<std::uint8_t>(parsed.value)};
}

std::string format_address(const AddressFilter& filter) {
    return filter.any ? "any" : std::to_string(filter.address);
}

Response respond(ControllerModel& model, const Request& request, const AddressFilter& filter) {
    const ventrix::CommandRow* row = ventrix::find_command(request.command);
    if (row == nullptr) {
        return {std::nullopt, "unknown command " + code_text(request.command) + ", not answered"};
    }
    // Must come before the address check, or a write addressed elsewhere would be dropped.
    if (row->write_only) {
        model.handle(request.command, request.payload);
        return {std::nullopt, "write-only command " + code_text(request.command) + " to " +
                                  code_text(request.to) + " applied, not answered"};
    }
    if (!filter.accepts(request.to)) {
        return {std::nullopt, "addressed to " + code_text(request.to) + ", not answered"};
    }
    const std::optional<Bytes> payload = model.handle(request.command, request.payload);
    if (!payload) {
        return {std::nullopt, "no reply for " + code_text(request.command)};
    }
    // When any address is accepted, the reply comes from the one the request named: a request from
    // 0x10 to 0x05 is answered from 0x05 to 0x10.
    const std::uint8_t from = filter.any ? request.to : filter.address;
    return {reply_frame(request, from, *payload), {}};
}

}  // namespace sim

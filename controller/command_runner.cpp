/*
 * Turns a command row and the caller's arguments into traffic on the port. Both functions let
 * build_payload fill a zeroed buffer, then report an ExchangeVerdict. One leaves the port to
 * ComExchange and picks the caller's bytes from the reply; the other frames the payload and drives
 * the port calls itself.
 */
#include "controller/command_runner.h"

#include <algorithm>

#include "controller/com_exchange.h"
#include "controller/com_port.h"
#include "controller/frame.h"

namespace ventrix {

ExchangeVerdict run_command(CommandId id, int port, int address, const CommandArgs& args,
                            std::uint8_t* out) {
    const CommandRow& row = command_row(id);
    std::uint8_t payload[kPayloadBufferSize] = {};
    std::uint8_t reply[kPayloadBufferSize] = {};
    const std::size_t length = build_payload(*row.request, args, payload);
    const ExchangeVerdict v =
        ComExchange(port, payload, static_cast<std::uint8_t>(length), row.code,
                    static_cast<std::uint8_t>(address & 0xFF), reply, row.reply_length);
    if (v.ok()) {
        // Offsets count from the start of the reply payload: Cmd34 expects 8 bytes and hands over
        // bytes 1 to 7. A row with an empty slice copies nothing.
        std::copy_n(reply + row.out.offset, row.out.length, out);
    }
    return v;
}

ExchangeVerdict send_write_only(CommandId id, int port, const CommandArgs& args) {
    const CommandRow& row = command_row(id);
    std::uint8_t payload[kPayloadBufferSize] = {};
    std::uint8_t frame[kRequestBufferSize] = {};
    const std::size_t length = build_payload(*row.request, args, payload);
    const std::size_t frame_length = build_frame(0x00, kHostAddress, row.code, payload,
                                                 static_cast<std::uint8_t>(length), frame);
    const auto request_length = static_cast<std::uint32_t>(frame_length);
    const PortResult opened = ComOpen(port);
    if (!opened.ok()) {
        return {ExchangeEnd::OpenFailed, FrameVerdict::Ok, 0, 0, opened.error};
    }
    const PortResult sent = ComWrite(frame, request_length);
    // Closing before the result is examined releases the port on both outcomes; sent already holds
    // the error number.
    ComClose();
    if (!sent.ok()) {
        return {ExchangeEnd::WriteFailed, FrameVerdict::Ok, sent.count, request_length, sent.error};
    }
    return {ExchangeEnd::Ok, FrameVerdict::Ok, sent.count, request_length};
}

}  // namespace ventrix

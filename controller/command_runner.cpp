#include "controller/command_runner.h"

#include <algorithm>

#include "controller/com_exchange.h"
#include "controller/com_port.h"
#include "controller/frame.h"

namespace ventrix {

int run_command(CommandId id, int port, int address, const CommandArgs& args, std::uint8_t* out) {
    const CommandSpec& row = command_spec(id);
    std::uint8_t psndData[kPayloadBufferSize] = {};
    std::uint8_t prcvData[kPayloadBufferSize] = {};
    const std::size_t length = build_payload(row.shape, args, psndData);
    if (ComExchange(port, psndData, static_cast<std::uint8_t>(length), row.code,
                    static_cast<std::uint8_t>(address & 0xFF), prcvData, row.reply_length) != 1) {
        return 0;
    }
    std::copy_n(prcvData + row.out_offset, row.out_length, out);
    return 1;
}

int send_write_only(CommandId id, int port, const CommandArgs& args) {
    const CommandSpec& row = command_spec(id);
    std::uint8_t psndData[kPayloadBufferSize] = {};
    std::uint8_t frame[kRequestBufferSize] = {};
    const std::size_t length = build_payload(row.shape, args, psndData);
    const std::size_t frame_length = build_frame(0x00, kHostAddress, row.code, psndData,
                                                 static_cast<std::uint8_t>(length), frame);
    if (ComOpen(port) != 1) {
        return 0;
    }
    const int written = ComWrite(frame, static_cast<std::uint32_t>(frame_length));
    ComClose();
    return written == 1 ? 1 : 0;
}

}  // namespace ventrix

// The same exchange as an integrator would write it with libserial's SerialPort.
#include <libserial/SerialPort.h>

#include <exception>

#include "benchmarks/bench_clock.h"
#include "benchmarks/measured_exchange.h"
#include "benchmarks/reference_exchanges.h"

namespace benchmarks {

ExchangeResult libserial_exchange(const std::string& path) {
    ExchangeResult result;
    try {
        LibSerial::SerialPort port;
        port.Open(path);
        port.SetBaudRate(LibSerial::BaudRate::BAUD_9600);
        port.SetCharacterSize(LibSerial::CharacterSize::CHAR_SIZE_8);
        port.SetParity(LibSerial::Parity::PARITY_NONE);
        port.SetStopBits(LibSerial::StopBits::STOP_BITS_1);
        port.SetFlowControl(LibSerial::FlowControl::FLOW_CONTROL_NONE);
        port.FlushIOBuffers();
        const std::uint8_t* request = measured_request();
        port.Write(LibSerial::DataBuffer(request, request + kRequestFrameLength));
        LibSerial::DataBuffer reply;
        try {
            port.Read(reply, kReplyFrameLength, static_cast<std::size_t>(kReadTimeoutMs));
        } catch (const LibSerial::ReadTimeout&) {
            // A short reply: what arrived is in the buffer and fails the checks below.
        }
        result.read_returned_ns = now_ns();
        result.valid = reply.size() == kReplyFrameLength && reply_is_valid(reply.data());
        port.Close();
    } catch (const std::exception&) {
        result.valid = false;
    }
    return result;
}

}  // namespace benchmarks

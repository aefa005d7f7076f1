// The controller library's trace events (platform/trace.h): each writes one line while an
// exported call is traced and does nothing else otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controller/exchange_verdict.h"
#include "platform/trace.h"

namespace ventrix {

// One per exported call: reads VENTRIX_TRACE, writes the call line and, through result(),
// the result line.
class ExportTrace {
  public:
    ExportTrace(const char* name, int port, int addr);
    // The same with one more named argument: a number, or bytes shown in hex.
    ExportTrace(const char* name, int port, int addr, const char* arg, int value);
    ExportTrace(const char* name, int port, int addr, const char* arg, const std::uint8_t* bytes,
                std::size_t count);

    int result(int value) const;

  private:
    void call_line(const platform::TraceText& extra) const;

    platform::TraceCall trace_;
    const char* name_;
    int port_;
    int addr_;
};

void trace_open(const char* device);
// error is errno or GetLastError(); os_words the system's text for it.
void trace_open_failed(const char* device, const char* com_name, OpenFailure failure,
                       const char* os_words, unsigned long error);
void trace_send(const std::uint8_t* frame, std::size_t count);
void trace_receive(const std::uint8_t* reply, std::uint32_t received, std::uint32_t expected);
// reply and received: the bytes read, when the exchange got as far as reading.
void trace_verdict(const ExchangeVerdict& verdict, const std::uint8_t* reply = nullptr,
                   std::uint32_t received = 0);

}  // namespace ventrix

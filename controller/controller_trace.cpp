#include "controller/controller_trace.h"

#include "controller/net/net_port.h"
#include "controller/net/net_verdict.h"

namespace ventrix {
namespace {

using platform::TraceText;

// The free functions' way to the trace, since the ExportTrace lives in the exported function that
// called down to them.
void write(const char* event, const TraceText& text) {
    if (const platform::TraceCall* trace = platform::current_trace()) {
        trace->write(event, text);
    }
}

}  // namespace

ExportTrace::ExportTrace(const char* name, int port, int addr)
    : trace_(platform::TraceLibrary::Ventrix), name_(name), port_(port), addr_(addr) {
    // trace_ is initialised before this body runs, so the test sees the state its constructor left
    // behind.
    if (platform::current_trace() != nullptr) {
        call_line(TraceText{});
    }
}

ExportTrace::ExportTrace(const char* name, int port, int addr, const char* arg, int value)
    : trace_(platform::TraceLibrary::Ventrix), name_(name), port_(port), addr_(addr) {
    if (platform::current_trace() != nullptr) {
        TraceText extra;
        // With arg "index" and value 5 this gives ", index=5"; the leading comma is needed because
        // call_line puts it right after the address.
        extra.add(", ").add(arg).add("=").number(value);
        call_line(extra);
    }
}

ExportTrace::ExportTrace(const char* name, int port, int addr, const char* arg,
                         const std::uint8_t* bytes, std::size_t count)
    : trace_(platform::TraceLibrary::Ventrix), name_(name), port_(port), addr_(addr) {
    if (platform::current_trace() != nullptr) {
        TraceText extra;
        // The caller's bytes are read here, before the exchange starts, and only when the call is
        // traced.
        extra.add(", ").add(arg).add("=").hex(bytes, count);
        call_line(extra);
    }
}

void ExportTrace::call_line(const TraceText& extra) const {
    TraceText text;
    // Port 3, address 1 and the extra ", index=5" give "name(port=3, addr=1, index=5)". name_ is
    // only a stored pointer, so the string must outlive this object; the exports pass literals.
    text.add(name_).add("(port=").number(port_).add(", addr=").number(addr_);
    text.add(extra.c_str(), extra.size()).add(")");
    trace_.write("call", text);
}

// Hands value back unchanged, traced or not, so an export can return through it in one expression.
int ExportTrace::result(int value) const {
    if (platform::current_trace() != nullptr) {
        TraceText text;
        text.add(name_).add(" -> ").number(value);
        if (value == 0) {
            text.add(platform::kFailedResultNote);
        }
        trace_.write("result", text);
    }
    return value;
}

void trace_open(const char* device) {
    if (platform::current_trace() != nullptr) {
        TraceText text;
        write("open", text.add(device));
    }
}

void trace_open_failed(const char* device, const char* com_name, OpenFailure failure,
                       const char* os_words, unsigned long error) {
    if (platform::current_trace() != nullptr) {
        TraceText text;
        text.add(device).add(": ");
        // describe appends to the same text, so the line reads device, colon, then the reason.
        describe(failure, com_name, os_words, error, text);
        write("open-failed", text);
    }
}

void trace_send(const std::uint8_t* frame, std::size_t count) {
    if (platform::current_trace() != nullptr) {
        TraceText text;
        write("send", text.hex(frame, count));
    }
}

void trace_receive(const std::uint8_t* reply, std::uint32_t received, std::uint32_t expected) {
    if (platform::current_trace() != nullptr) {
        TraceText text;
        text.number(received).add(" of ").number(expected).add(" bytes:");
        // With nothing received the line ends at "0 of 22 bytes:" and reply is not read.
        if (received > 0) {
            text.add(" ").hex(reply, received);
        }
        write("receive", text);
    }
}

void trace_verdict(const ExchangeVerdict& verdict, const std::uint8_t* reply,
                   std::uint32_t received) {
    if (platform::current_trace() != nullptr) {
        TraceText text;
        if (!net::in_use() || !describe_net_failure(verdict, reply, received, text)) {
            describe(verdict, text);
        }
        write("verdict", text);
    }
}

}  // namespace ventrix

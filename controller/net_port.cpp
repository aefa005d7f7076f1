#include "controller/net_port.h"

#include <algorithm>
#include <chrono>

#include "controller/net_trace.h"
#include "controller/port_map.h"
#include "controller/read_budget.h"
#include "controller/tcp_socket.h"
#include "controller/telnet_codec.h"
#include "platform/messages.h"

namespace ventrix::net {
namespace {

constexpr int kConnectBudgetMs = 1000;
// Room for the whole port map; a longer one refuses every port.
constexpr std::size_t kMapSize = 4096;
// The longest request frame, every byte an IAC, behind the greeting.
constexpr std::size_t kLongestFrame = 266;
constexpr std::size_t kSendSize = telnet::kGreetingSize + 2 * kLongestFrame;
constexpr std::size_t kAfterSize = 256;

// The mapped port of the call in progress. Nothing of it outlives the call but the values.
struct Session {
    bool in_use = false;
    int port = 0;
    Endpoint endpoint;
    tcp::Handle handle = tcp::kNoHandle;
    telnet::Options options;
    telnet::Decoder decoder;
    std::uint8_t greeting[telnet::kGreetingSize] = {};
    std::size_t greeting_length = 0;  // sent in front of the first write, then 0
    bool read = false;                // the call read a reply
    bool heard_command = false;       // the server sent a Telnet command
    bool ended = false;               // the server ended the connection during the read
    // Data bytes that came after the reply in its last read, kept for the trace.
    std::uint8_t after[kAfterSize] = {};
    std::size_t after_length = 0;
};

Session g_session;

void keep_after(std::uint8_t byte) {
    Session& s = g_session;
    if (s.after_length < sizeof s.after) {
        s.after[s.after_length++] = byte;
    }
}

bool open_failed(PortResult& result, unsigned long error) {
    platform::show_message(platform::MessageId::OpenPortFailed);
    result = {PortStatus::Failed, 0, error};
    return true;
}

double ms_since(Deadline::Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Deadline::Clock::now() - start).count();
}

bool telnet_in_use() {
    return g_session.endpoint.scheme == PortScheme::Rfc2217;
}

// A server's negotiation is answered at once, within what is left of the read; its
// subnegotiations are only traced. False when the server refused the COM-PORT-OPTION just now.
bool take_command(const telnet::Command& command, const Deadline& read_deadline) {
    Session& s = g_session;
    s.heard_command = true;
    trace_server_command(command);
    const bool refused_before = s.options.refused_ours(telnet::kComPort);
    std::uint8_t answer[3];
    const std::size_t n = s.options.answer(command.verb, command.option, answer);
    if (n > 0) {
        unsigned long error = 0;
        const int budget = std::min(kWriteBudgetMsPerByte * 3, read_deadline.remaining_ms());
        tcp::send_all(s.handle, answer, n, Deadline{std::chrono::milliseconds(budget)}, error);
    }
    return refused_before || !s.options.refused_ours(telnet::kComPort);
}

// Takes the data bytes out of what arrived, into data up to count. False when the server
// refused the COM-PORT-OPTION.
bool take_received(const std::uint8_t* in, std::size_t n, std::uint8_t* data, std::uint32_t count,
                   std::uint32_t& done, const Deadline& deadline) {
    if (!telnet_in_use()) {
        const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(n, count - done));
        std::copy_n(in, take, data + done);
        done += take;
        std::for_each(in + take, in + n, keep_after);
        return true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        switch (g_session.decoder.feed(in[i])) {
            case telnet::Decoder::Got::Data:
                if (done < count) {
                    data[done++] = g_session.decoder.data();
                } else {
                    keep_after(g_session.decoder.data());
                }
                break;
            case telnet::Decoder::Got::Command:
                if (!take_command(g_session.decoder.command(), deadline)) {
                    return false;
                }
                break;
            case telnet::Decoder::Got::Nothing:
                break;
        }
    }
    return true;
}

}  // namespace

bool open_if_mapped(int port, PortResult& result) {
    Session& s = g_session;
    s.in_use = false;
    char map[kMapSize];
    bool too_long = false;
    if (!tcp::read_port_map(map, sizeof map, too_long)) {
        return false;
    }
    if (too_long) {
        s.in_use = true;
        trace_map_too_long(port, sizeof map);
        return open_failed(result, 0);
    }
    const PortRoute route = route_port(map, port);
    if (route.stray.text != nullptr) {
        trace_map_stray(route.stray, route.stray_why);
    }
    if (route.kind == PortRoute::Kind::Serial) {
        return false;
    }
    s = Session{};
    s.in_use = true;
    s.port = port;
    if (route.kind == PortRoute::Kind::Refused) {
        trace_map_refused(port, route.refused, route.why);
        return open_failed(result, 0);
    }
    s.endpoint = route.endpoint;
    trace_net_open(port, s.endpoint);
    const auto start = Deadline::Clock::now();
    const Deadline deadline{std::chrono::milliseconds(kConnectBudgetMs)};
    const tcp::ConnectOutcome outcome =
        tcp::connect_to(s.endpoint.host, s.endpoint.port, deadline, s.handle);
    if (outcome.end != tcp::ConnectEnd::Connected) {
        trace_connect_failed(port, s.endpoint, outcome, ms_since(start));
        return open_failed(result, outcome.error);
    }
    trace_connected(outcome, ms_since(start));
    if (telnet_in_use()) {
        // Nothing is awaited: the request follows the greeting in the same write, and the
        // server's answers are read with the reply.
        s.greeting_length = telnet::client_greeting(s.options, s.greeting);
        trace_greeting(s.greeting, s.greeting_length);
    }
    result = {};
    return true;
}

bool in_use() {
    return g_session.in_use;
}

PortResult write(const std::uint8_t* data, std::uint32_t count) {
    Session& s = g_session;
    std::uint8_t out[kSendSize];
    std::size_t n = std::min(s.greeting_length, sizeof out);
    std::copy_n(s.greeting, n, out);
    s.greeting_length = 0;
    const std::uint32_t fits = std::min<std::uint32_t>(count, kLongestFrame);
    if (telnet_in_use()) {
        n += telnet::escape(data, fits, out + n);
    } else {
        std::copy_n(data, fits, out + n);
        n += fits;
    }
    unsigned long error = 0;
    const Deadline deadline{std::chrono::milliseconds(kWriteBudgetMsPerByte * count)};
    const bool ok =
        fits == count && tcp::send_all(s.handle, out, n, deadline, error) == tcp::IoEnd::Done;
    if (!ok) {
        return {PortStatus::Failed, 0, error};
    }
    return {PortStatus::Ok, count, 0};
}

PortResult read(std::uint8_t* data, std::uint32_t count) {
    Session& s = g_session;
    s.read = true;
    const Deadline deadline{std::chrono::milliseconds(read_budget_ms())};
    PortResult result;
    std::uint32_t& done = result.count;
    std::size_t received = 0;
    while (done < count) {
        // The budget bounds the whole read: a server that keeps sending commands that are no
        // reply (NOP, negotiation, a subnegotiation that never ends) has bytes waiting at every
        // look, and must not hold the call past it.
        if (deadline.expired()) {
            result.status = PortStatus::TimedOut;
            break;
        }
        std::uint8_t chunk[512];
        std::size_t n = 0;
        unsigned long error = 0;
        const tcp::IoEnd end = tcp::receive_some(s.handle, chunk, sizeof chunk, deadline, n, error);
        if (end == tcp::IoEnd::TimedOut) {
            result.status = PortStatus::TimedOut;
            break;
        }
        if (end != tcp::IoEnd::Done) {
            trace_connection_end(end, error, done);
            s.ended = true;
            result.status = PortStatus::Failed;
            result.error = error;
            break;
        }
        received += n;
        if (!take_received(chunk, n, data, count, done, deadline)) {
            trace_com_port_refused(s.port, s.endpoint);
            platform::show_message(platform::MessageId::OpenPortFailed);
            result.status = PortStatus::Failed;
            break;
        }
    }
    if (telnet_in_use()) {
        // A command still open at the end (a subnegotiation that never ends) is Telnet too.
        s.heard_command = s.heard_command || s.decoder.mid_command();
        trace_read_end(received, done, s.decoder.mid_command());
    }
    return result;
}

CallFacts facts() {
    const Session& s = g_session;
    return {s.endpoint.scheme, s.heard_command, s.ended};
}

std::size_t read_arrived_line(std::uint8_t* out, std::size_t size) {
    Session& s = g_session;
    const Deadline now{std::chrono::milliseconds(0)};
    std::size_t done = std::min(s.after_length, size);
    std::copy_n(s.after, done, out);
    s.after_length = 0;
    std::uint8_t byte = 0;
    std::size_t n = 0;
    unsigned long error = 0;
    // A byte at a time, so nothing past the line's end is taken, and a bounded number of them:
    // the server may still be sending commands. Commands are skipped here, never answered.
    for (std::size_t raw = 0; raw < 2 * size && done < size && (done == 0 || out[done - 1] != '\n');
         ++raw) {
        if (tcp::receive_some(s.handle, &byte, 1, now, n, error) != tcp::IoEnd::Done) {
            break;
        }
        if (!telnet_in_use()) {
            out[done++] = byte;
        } else if (s.decoder.feed(byte) == telnet::Decoder::Got::Data) {
            out[done++] = s.decoder.data();
        }
    }
    return done;
}

void close() {
    Session& s = g_session;
    if (s.handle == tcp::kNoHandle) {
        return;
    }
    // What the server sent and nobody read (answers to the greeting after a write-only
    // request) is taken first: a socket closed with unread bytes resets the connection. After
    // a reply, everything the server sent before it has been read already.
    const Deadline now{std::chrono::milliseconds(0)};
    for (int i = 0; i < 4 && !s.read; ++i) {
        std::uint8_t chunk[512];
        std::size_t n = 0;
        unsigned long error = 0;
        if (tcp::receive_some(s.handle, chunk, sizeof chunk, now, n, error) != tcp::IoEnd::Done) {
            break;
        }
    }
    tcp::close(s.handle);
    s.handle = tcp::kNoHandle;
}

}  // namespace ventrix::net

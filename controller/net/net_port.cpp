#include "controller/net/net_port.h"

#include <algorithm>
#include <chrono>

#include "controller/net/connect_purge.h"
#include "controller/net/net_trace.h"
#include "controller/net/tcp_socket.h"
#include "controller/port_map.h"
#include "controller/read_budget.h"
#include "controller/telnet_codec.h"
#include "platform/messages.h"

namespace ventrix::net {
namespace {

// Room for the whole port map; a longer one refuses every port.
constexpr std::size_t kMapSize = 4096;
// The longest request frame, every byte an IAC, behind the answers to the server's negotiation.
constexpr std::size_t kLongestFrame = 266;
constexpr std::size_t kAfterSize = 256;
constexpr std::size_t kAnswersSize = 48;
constexpr std::size_t kSendSize = kAnswersSize + 2 * kLongestFrame;
// What the connect's purge keeps of the bytes it drops: for the trace, or for the read when
// they are the server's own talk.
constexpr std::size_t kHeldSize = 512;

// The mapped port of the call in progress. Nothing of it outlives the call but the values.
struct Session {
    bool in_use = false;
    int port = 0;
    Endpoint endpoint;
    tcp::Handle handle = tcp::kNoHandle;
    telnet::Options options;
    telnet::Decoder decoder;
    telnet::GreetingAnswers greeted;  // what the server answered of the greeting
    // Answers to the server's negotiation, sent in front of the request.
    std::uint8_t answers[kAnswersSize] = {};
    std::size_t answers_length = 0;
    // Bytes the read takes before the socket's, and how the connection ended before the
    // request when it did (Done: it did not).
    std::uint8_t held[kHeldSize] = {};
    std::size_t held_length = 0;
    std::size_t held_taken = 0;
    tcp::IoEnd held_end = tcp::IoEnd::Done;
    unsigned long held_error = 0;
    bool read = false;           // the call read a reply
    bool heard_command = false;  // the server sent a Telnet command
    bool ended = false;          // the server ended the connection during the read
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

// A server's negotiation before the request is answered with the request; its subnegotiations
// are only traced. Nothing is sent while the reply is in flight: the exchange needs no answer
// then, and a send in the middle of the read delayed the reply behind it (the server held
// its next bytes until our acknowledgement of its last, which the system delayed). False
// when the server refused the COM-PORT-OPTION just now.
bool take_command(const telnet::Command& command) {
    Session& s = g_session;
    s.heard_command = true;
    trace_server_command(command);
    const bool refused_before = s.options.refused_ours(telnet::kComPort);
    std::uint8_t answer[3];
    const std::size_t n = s.options.answer(command.verb, command.option, answer);
    if (n > 0 && !s.read && s.answers_length + n <= sizeof s.answers) {
        std::copy_n(answer, n, s.answers + s.answers_length);
        s.answers_length += n;
    }
    return refused_before || !s.options.refused_ours(telnet::kComPort);
}

// Takes the data bytes out of what arrived, into data up to count. False when the server
// refused the COM-PORT-OPTION.
bool take_received(const std::uint8_t* in, std::size_t n, std::uint8_t* data, std::uint32_t count,
                   std::uint32_t& done) {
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
                if (!take_command(g_session.decoder.command())) {
                    return false;
                }
                break;
            case telnet::Decoder::Got::Nothing:
                break;
        }
    }
    return true;
}

void send_nop() {
    const std::uint8_t nop[2] = {telnet::kIac, telnet::kNop};
    unsigned long error = 0;
    const Deadline deadline{std::chrono::milliseconds(kWriteBudgetMsPerByte * 2)};
    tcp::send_all(g_session.handle, nop, sizeof nop, deadline, error);
}

void send_greeting() {
    Session& s = g_session;
    std::uint8_t greeting[telnet::kGreetingSize];
    const std::size_t n = telnet::client_greeting(s.options, greeting);
    trace_greeting(greeting, n);
    unsigned long error = 0;
    const Deadline deadline{std::chrono::milliseconds(kWriteBudgetMsPerByte * n)};
    // A connection that fails here fails the request's write too.
    tcp::send_all(s.handle, greeting, n, deadline, error);
}

// One data byte that arrived before the request, kept as it came (IAC doubled again on
// Telnet, so that the read's decoder would give it back) while there is room.
void hold_early(std::uint8_t byte, std::size_t& dropped) {
    Session& s = g_session;
    ++dropped;
    const std::uint8_t as_sent[2] = {byte, byte};
    const std::size_t n = telnet_in_use() && byte == telnet::kIac ? 2 : 1;
    if (s.held_length + n <= sizeof s.held) {
        std::copy_n(as_sent, n, s.held + s.held_length);
        s.held_length += n;
    }
}

// Takes one piece of what arrived before the request. False when the server refused the
// COM-PORT-OPTION.
bool take_early(const std::uint8_t* in, std::size_t n, std::size_t& dropped) {
    Session& s = g_session;
    for (std::size_t i = 0; i < n; ++i) {
        if (!telnet_in_use()) {
            hold_early(in[i], dropped);
            continue;
        }
        const telnet::Decoder::Got got = s.decoder.feed(in[i]);
        if (got == telnet::Decoder::Got::Data) {
            hold_early(s.decoder.data(), dropped);
        } else if (got == telnet::Decoder::Got::Command) {
            if (!take_command(s.decoder.command())) {
                return false;
            }
            s.greeted.take(s.decoder.command());
        }
    }
    return true;
}

// Drops what was held, unless it is the server's own talk, which the read takes as it came.
void settle_held(std::size_t dropped) {
    Session& s = g_session;
    const bool ended = s.held_end != tcp::IoEnd::Done;
    if (dropped > 0 && !server_talk(s.endpoint.scheme, ended, s.held, s.held_length)) {
        trace_dropped_early(dropped, s.held, s.held_length);
        s.held_length = 0;
    }
}

// Between the connect and the request, as the serial port's open empties the driver: what a
// device server hands on from before the call is dropped (connect_purge.h). On rfc2217:// the
// greeting has asked the server to purge its line, and its answers to the greeting come in
// the same wait, each acknowledged at once so that nothing the server holds stays behind them.
// False when the server refused the COM-PORT-OPTION.
bool purge(double connect_ms) {
    Session& s = g_session;
    const auto start = Deadline::Clock::now();
    PurgeWindow window(connect_ms);
    std::size_t dropped = 0;
    int nops = 0;
    bool nudged = false;
    for (;;) {
        const int left = window.wait_ms(ms_since(start));
        const bool nudge = telnet_in_use() && !nudged && s.greeted.purged() && !s.greeted.all();
        const int wait = nudge ? std::min(left, kPurgeNudgeMs) : left;
        std::uint8_t chunk[512];
        std::size_t n = 0;
        unsigned long error = 0;
        const tcp::IoEnd end =
            wait == 0 ? tcp::IoEnd::TimedOut
                      : tcp::receive_some(s.handle, chunk, sizeof chunk,
                                          Deadline{std::chrono::milliseconds(wait)}, n, error);
        if (end == tcp::IoEnd::TimedOut && nudge) {
            send_nop();
            nudged = true;
            continue;
        }
        if (end != tcp::IoEnd::Done) {
            s.held_end = end == tcp::IoEnd::TimedOut ? tcp::IoEnd::Done : end;
            s.held_error = error;
            break;
        }
        const std::size_t dropped_before = dropped;
        if (!take_early(chunk, n, dropped)) {
            return false;
        }
        if (dropped > dropped_before) {
            window.data_arrived(ms_since(start));
        } else {
            window.telnet_arrived(ms_since(start));
        }
        if (telnet_in_use() && nops < kPurgeNopsMost) {
            send_nop();
            ++nops;
        }
    }
    settle_held(dropped);
    return true;
}

// The bytes the purge handed on first, then how the connection ended during it, then the
// socket's.
tcp::IoEnd receive_next(std::uint8_t* chunk, std::size_t capacity, const Deadline& deadline,
                        std::size_t& n, unsigned long& error) {
    Session& s = g_session;
    if (s.held_taken < s.held_length) {
        n = std::min(capacity, s.held_length - s.held_taken);
        std::copy_n(s.held + s.held_taken, n, chunk);
        s.held_taken += n;
        return tcp::IoEnd::Done;
    }
    if (s.held_end != tcp::IoEnd::Done) {
        error = s.held_error;
        return s.held_end;
    }
    return tcp::receive_some(s.handle, chunk, capacity, deadline, n, error);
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
    const double connect_ms = ms_since(start);
    trace_connected(outcome, connect_ms);
    if (telnet_in_use()) {
        send_greeting();
    }
    if (!purge(connect_ms)) {
        trace_com_port_refused(port, s.endpoint);
        close();
        return open_failed(result, 0);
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
    std::size_t n = s.answers_length;
    std::copy_n(s.answers, n, out);
    s.answers_length = 0;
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
    // A server that ended the connection before the request (ser2net's text for a line it
    // cannot open, then its close) may have reset it too: the read then says what it sent and
    // how the connection ended, as it did when the request went out before the server spoke.
    if (!ok && (fits != count || s.held_end == tcp::IoEnd::Done)) {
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
        const tcp::IoEnd end = receive_next(chunk, sizeof chunk, deadline, n, error);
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
        if (!take_received(chunk, n, data, count, done)) {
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

/*
 * Puts the steps of a call on a mapped port into words: each function builds one line of text and
 * hands it to the current trace, or returns early when there is none. Most events stand alone, but
 * the Telnet ones share one tally of the server's commands. trace_net_open clears it,
 * trace_server_command writes the first command of a kind and counts the repeats, and
 * trace_read_end reports what was counted but not written, then clears it again. The open event
 * therefore has to come before the server's commands, and the read's end after them.
 */
#include "controller/net/net_trace.h"

#include <algorithm>
#include <cmath>

#include "controller/net/net_port.h"
#include "controller/net/telnet_tally.h"
#include "platform/trace.h"

namespace ventrix {
namespace {

using platform::TraceText;

// The server's commands in the call being traced; a new call starts a new tally.
telnet::Tally g_tally;

// Asked before any text is built, so a call without a trace pays for the look-up and no
// formatting.
bool tracing() {
    return platform::current_trace() != nullptr;
}

// Looks the trace up itself, so an event with no current trace is dropped here even if the caller
// did not ask tracing() first.
void write(const char* event, const TraceText& text) {
    if (const platform::TraceCall* trace = platform::current_trace()) {
        trace->write(event, text);
    }
}

// Milliseconds with three decimals, from a fixed-point number: the trace has no floating
// point formatting of its own.
void add_ms(TraceText& text, double ms) {
    // Rounding to whole microseconds comes before the split, so a carry reaches the milliseconds:
    // 0.9996 ms becomes 1000 and prints as 1.000.
    const long long micros = std::llround(ms * 1000.0);
    // The remainder needs its leading zeros: 5.007 ms is 5007, split into 5 and 7, and without the
    // padding it would read as 5.7.
    text.number(micros / 1000).add(".").padded(static_cast<unsigned>(micros % 1000), 3);
    text.add(" ms");
}

// Each text continues a sentence that begins with the endpoint. The one for TimedOut ends in "of"
// because trace_connect_failed adds the bound in milliseconds after it.
const char* connect_words(tcp::ConnectEnd end) {
    switch (end) {
        case tcp::ConnectEnd::Connected:
            return "accepted the connection";
        case tcp::ConnectEnd::Refused:
            return "refused the connection";
        case tcp::ConnectEnd::Unreachable:
            return "cannot be reached";
        case tcp::ConnectEnd::Unresolved:
            return "has a host name that did not resolve";
        case tcp::ConnectEnd::TimedOut:
            return "did not answer within the connect time-out of";
        case tcp::ConnectEnd::NoLibrary:
            return "cannot be reached: the system's socket library did not load";
        case tcp::ConnectEnd::Failed:
            return "cannot be reached";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new ConnectEnd has no words.
    return "cannot be reached";
}

// A resolver's error numbers are negative on POSIX, and come back from unsigned long so.
long long error_number(unsigned long error) {
    // The step through long restores the sign: -2 stored in a 32-bit unsigned long is 4294967294,
    // and converting that straight to long long would print the large number.
    return static_cast<long>(error);
}

// The entry goes in by its length, not up to a terminator. The text ends in a colon and a space,
// ready for the refusal's words.
void entry_text(TraceText& text, const MapEntry& entry) {
    text.add("port map entry '").add(entry.text, entry.length).add("' refused: ");
}

}  // namespace

void trace_map_refused(int port, const MapEntry& entry, MapRefusal why) {
    if (tracing()) {
        TraceText text;
        text.add("VENTRIX_PORTS: COM").number(port).add(": ");
        entry_text(text, entry);
        write("open-failed", text.add(refusal_words(why)));
    }
}

// Names no port and is not an open-failed event: it reports the entry alone, not an open that
// failed because of it.
void trace_map_stray(const MapEntry& entry, MapRefusal why) {
    if (tracing()) {
        TraceText text;
        entry_text(text, entry);
        write("port-map", text.add(refusal_words(why)));
    }
}

void trace_map_too_long(int port, std::size_t size) {
    if (tracing()) {
        TraceText text;
        text.add("VENTRIX_PORTS: COM").number(port).add(": the port map is longer than ");
        // size counts the terminator as well, so a buffer of 256 bytes takes a map of 255
        // characters.
        text.number(static_cast<long long>(size - 1)).add(" characters; every port is refused");
        write("open-failed", text);
    }
}

void trace_net_open(int port, const Endpoint& endpoint) {
    if (tracing()) {
        // Repeats left over from an earlier call would otherwise be reported as this one's.
        g_tally = telnet::Tally{};
        TraceText text;
        describe(endpoint, text);
        write("open", text.add(" for COM").number(port).add(" (VENTRIX_PORTS)"));
    }
}

void trace_connected(const tcp::ConnectOutcome& outcome, double ms) {
    if (tracing()) {
        TraceText text;
        text.add(outcome.address).add(" in ");
        add_ms(text, ms);
        write("connect", text);
    }
}

void trace_connect_failed(int port, const Endpoint& endpoint, const tcp::ConnectOutcome& outcome,
                          double ms) {
    if (!tracing()) {
        return;
    }
    TraceText text;
    describe(endpoint, text);
    text.add(": COM").number(port).add(": ");
    describe(endpoint, text);
    text.add(" ").add(connect_words(outcome.end));
    if (outcome.end == tcp::ConnectEnd::TimedOut) {
        text.add(" ").number(net::kConnectBudgetMs).add(" ms");
    }
    // Empty when no address was tried, for instance because the host name did not resolve.
    if (outcome.address[0] != '\0') {
        text.add(" at ").add(outcome.address);
    }
    // Zero when the system gave no number, as when the deadline passed before the first address
    // was tried.
    if (outcome.error != 0) {
        char words[160] = {};
        // A resolver's number is no errno value on POSIX, so the system's table would give it the
        // wrong words.
        if (outcome.end == tcp::ConnectEnd::Unresolved) {
            tcp::resolver_words(outcome.error, words, sizeof words);
        } else {
            tcp::error_words(outcome.error, words, sizeof words);
        }
        text.add(": ").add(words).add(" (error ").number(error_number(outcome.error));
        text.add(")");
    }
    text.add(" after ");
    add_ms(text, ms);
    write("open-failed", text);
}

void trace_greeting(const std::uint8_t* greeting, std::size_t count) {
    if (!tracing()) {
        return;
    }
    TraceText text;
    text.add("sent");
    telnet::Decoder decoder;
    const char* separator = " ";
    // The bytes sent go through the same kind of decoder as a server's would, and an entry is
    // added only where a byte completes a command. The first follows "sent" after a space, later
    // ones after a comma.
    for (std::size_t i = 0; i < count; ++i) {
        if (decoder.feed(greeting[i]) == telnet::Decoder::Got::Command) {
            text.add(separator);
            telnet::describe(decoder.command(), text);
            separator = ", ";
        }
    }
    write("telnet", text);
}

void trace_server_command(const telnet::Command& command) {
    // The order matters: first_of_kind also counts the command, so it must run once for each one,
    // and only while there is a trace to report to.
    if (tracing() && g_tally.first_of_kind(command)) {
        TraceText text;
        text.add("server: ");
        telnet::describe(command, text);
        write("telnet", text);
    }
}

void trace_read_end(std::size_t bytes, std::size_t data_bytes, bool command_unfinished) {
    // Silent when the read left nothing to add. With 26000 NOPs of two bytes each, the first is
    // already written, so this line tells of 52000 bytes and 25999 more times.
    if (!tracing() || (!g_tally.any_unwritten() && !command_unfinished)) {
        return;
    }
    TraceText text;
    text.add("server: ").number(static_cast<long long>(bytes)).add(" bytes during the read, ");
    text.number(static_cast<long long>(data_bytes)).add(" of them data");
    if (command_unfinished) {
        text.add("; a command still unfinished at the end");
    }
    if (g_tally.any_unwritten()) {
        text.add("; ");
        g_tally.describe_unwritten(text);
    }
    write("telnet", text);
    // What has been reported must not be counted into a later read's line.
    g_tally = telnet::Tally{};
}

void trace_com_port_refused(int port, const Endpoint& endpoint) {
    if (tracing()) {
        TraceText text;
        describe(endpoint, text);
        text.add(": COM").number(port).add(": the server refused COM-PORT-OPTION, so the line ");
        write("open-failed", text.add("cannot be set to 9600 8N1"));
    }
}

void trace_dropped_early(std::size_t count, const std::uint8_t* first, std::size_t shown) {
    if (!tracing()) {
        return;
    }
    constexpr std::size_t kShown = 32;
    TraceText text;
    text.add("dropped ").number(static_cast<long long>(count));
    text.add(count == 1 ? " byte" : " bytes").add(" that arrived before the request: ");
    text.add("a late reply to an earlier call? ").hex(first, std::min(shown, kShown));
    // Compares with what was really printed, at most 32 bytes: 30 of 30 bytes end without dots, 40
    // bytes show 32 and then the dots.
    if (count > std::min(shown, kShown)) {
        text.add(" ...");
    }
    write("purge", text);
}

void trace_connection_end(tcp::IoEnd end, unsigned long error, std::uint32_t received) {
    if (!tracing()) {
        return;
    }
    TraceText text;
    text.add(end == tcp::IoEnd::Closed ? "closed by the server" : "connection lost");
    text.add(" after ").number(received).add(" data bytes");
    // Only a failure has an error number to explain; an orderly close has none.
    if (end == tcp::IoEnd::Failed) {
        char words[160] = {};
        tcp::error_words(error, words, sizeof words);
        text.add(": ").add(words).add(" (error ").number(static_cast<long long>(error)).add(")");
    }
    write("connection", text);
}

}  // namespace ventrix

/*
 * Finds the explanation that the connection itself can give for a failed exchange. The checks run
 * in a fixed order and the first that fits writes its words: text from the server, Telnet bytes on
 * a raw mapping, no Telnet on an rfc2217 mapping, and last a connection that ended. When none
 * fits, nothing is written and the caller's own description stands.
 */
#include "controller/net/net_verdict.h"

#include <algorithm>

#include "controller/foreign_reply.h"
#include "controller/net/net_port.h"
#include "controller/net/tcp_socket.h"

namespace ventrix {
namespace {

// With any other end the reply and the connection are not looked at.
bool read_ended(ExchangeEnd end) {
    return end == ExchangeEnd::NoAnswer || end == ExchangeEnd::TimeOut ||
           end == ExchangeEnd::Rejected || end == ExchangeEnd::LineGone;
}

// The reply's text and the rest of its line, if it has arrived already.
void quote_server(const std::uint8_t* reply, std::uint32_t received, platform::TraceText& out) {
    std::uint8_t line[kQuoteSize + 2];
    std::size_t n = std::min<std::size_t>(received, sizeof line);
    std::copy_n(reply, n, line);
    // Without a line end the server's text may go on past the bytes the read asked for: a read of
    // 5 bytes takes "Conne" from "Connection refused", and the rest is fetched here.
    if (std::find(line, line + n, '\n') == line + n) {
        n += net::read_arrived_line(line + n, sizeof line - n);
    }
    const Quote q = quote_of(line, n);
    out.add(kServerSaid).add(reinterpret_cast<const char*>(line), q.length);
    out.add(q.cut ? "...'" : "'");
}

void in_brackets(const ExchangeVerdict& verdict, platform::TraceText& out) {
    out.add(" (");
    describe(verdict, out);
    out.add(")");
}

void connection_gone(const ExchangeVerdict& v, platform::TraceText& out) {
    // An error of 0 stands for an orderly close, for which receive_some sets no number.
    out.add(v.error == 0 ? "the server closed the connection" : "the connection was reset");
    out.add(" after ").number(v.done).add(" of ").number(v.expected).add(" bytes");
    if (v.error != 0) {
        char words[160] = {};
        tcp::error_words(v.error, words, sizeof words);
        out.add(": ").add(words).add(" (error ").number(static_cast<long long>(v.error)).add(")");
    }
}

}  // namespace

bool describe_net_failure(const ExchangeVerdict& verdict, const std::uint8_t* reply,
                          std::uint32_t received, platform::TraceText& out) {
    if (!read_ended(verdict.end)) {
        return false;
    }
    const ForeignReply kind = classify_foreign(reply, received);
    if (kind == ForeignReply::Text) {
        quote_server(reply, received, out);
        return true;
    }
    const net::CallFacts facts = net::facts();
    if (facts.scheme == PortScheme::Tcp && kind == ForeignReply::Telnet) {
        out.add("the server speaks Telnet: map it as rfc2217://");
        in_brackets(verdict, out);
        return true;
    }
    // A server that sent nothing at all also ends up here, so this comes before the check for an
    // ended connection and wins over it.
    if (facts.scheme == PortScheme::Rfc2217 && !facts.negotiated) {
        out.add("the server did not negotiate Telnet: if it is a raw TCP port, map it as tcp://");
        in_brackets(verdict, out);
        return true;
    }
    // LineGone alone does not say who ended the line; the connection's facts must show that the
    // server did so during the read.
    if (verdict.end == ExchangeEnd::LineGone && facts.ended) {
        connection_gone(verdict, out);
        return true;
    }
    return false;
}

}  // namespace ventrix

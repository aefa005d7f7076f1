// An answer's way to its client. It never waits on the client, given somewhere to keep what
// the client does not take at once (up to kMaxKept bytes; the gate sends it on): a client that
// does not read holds no worker. Without it, or beyond that, sending waits at most kWriteWait
// for the client to take each piece.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "netio/socket.h"
#include "tools/bench/console/http_exchange.h"

namespace fee_bench::console {

class HttpSender : public AnswerSink {
  public:
    static constexpr std::chrono::milliseconds kWriteWait{5000};
    static constexpr std::size_t kMaxKept = std::size_t{256} * 1024;

    // fd: the connection's socket, which does not block. kept: where the answer's untaken
    // rest goes, or nullptr to wait for the client instead.
    HttpSender(netio::Socket fd, std::string* kept) : fd_(fd), kept_(kept) {}

    bool send(std::string_view bytes) override;

  private:
    bool send_waiting(std::string_view bytes);

    netio::Socket fd_;
    std::string* kept_;
};

// The address the connection arrived on, as text ("127.0.0.1", "::1"); an IPv4 client of a
// dual-stack socket is given as IPv4. Empty when the socket cannot say.
std::string local_address(netio::Socket fd);

}  // namespace fee_bench::console

// Where every connection waits until a whole request has arrived, and until the client has
// taken the rest of an answer: one thread watches them all, so a client that sends its head a
// byte at a time, or never, or does not read, holds no worker. A request must arrive within
// kRequestWait of its first byte, an answer's rest be taken within kRequestWait, and a
// kept-alive connection must start its next request within kIdleWait; past that it is
// closed. What scan_head refuses is answered from here, unread; a client that waits to be told
// to send its body is told so once its head is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "netio/socket.h"
#include "netio/wake_pair.h"
#include "tools/bench/console/request_head.h"
#include "tools/bench/console/worker_lane.h"

namespace fee_bench::console {

class ConnectionGate {
  public:
    static constexpr std::chrono::milliseconds kIdleWait{5000};
    static constexpr std::chrono::milliseconds kRequestWait{10000};
    // Connections waiting for their request beyond this many: the one waiting longest goes.
    static constexpr std::size_t kMaxWaiting = 256;
    static constexpr std::size_t kMaxHead = std::size_t{16} * 1024;

    // Hands a connection with its whole request to a lane; false when the lane is full.
    using Ready = std::function<bool(Connection&, Lane)>;

    // Takes the listening socket; max_body as scan_head has it.
    ConnectionGate(netio::Socket listener, std::size_t max_body, Ready ready);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    void start();
    // Stops accepting, closes the listening socket and every connection still waiting.
    void stop();
    // A connection after its request, with what came after that request and what is left of
    // the answer.
    void give_back(Connection connection);

  private:
    struct Waiting {
        Connection connection;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point deadline;
        bool unsettled = false;  // holds bytes not yet looked at (a request sent after another)
        std::optional<HeadScan> head;  // once the request's head is whole and read
    };

    void run();
    void accept_all();
    void add(Connection connection);
    void take_returned();
    // False when the connection is done with here (handed on, refused or closed).
    bool receive(Waiting& waiting);
    bool send_rest(Waiting& waiting);
    bool settle(Waiting& waiting, std::chrono::steady_clock::time_point now);
    // False when the head is refused; else whether the whole request is here.
    bool read_head(Waiting& waiting, bool& whole);
    int poll_timeout(std::chrono::steady_clock::time_point now) const;

    netio::UniqueSocket listener_;
    std::size_t max_body_;
    Ready ready_;
    netio::WakePair wake_;
    std::vector<Waiting> waiting_;  // these two: the gate thread's alone
    std::chrono::steady_clock::time_point accept_pause_until_{};

    std::mutex mutex_;  // guards returned_ and stopping_
    std::vector<Connection> returned_;
    bool stopping_ = false;
    std::thread thread_;
};

// An answer of the gate's own: the status, a JSON error body, and the connection closed.
std::string refusal_response(int status, const std::string& message);

}  // namespace fee_bench::console

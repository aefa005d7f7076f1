// Workers that serve connections of one kind, apart from the others' workers, so that event
// streams held open or changes waiting for the bench directory cannot take the workers that
// answer reads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netio/socket.h"
#include "tools/bench/console/http_request.h"

namespace fee_bench::console {

// A client's connection: the bytes that arrived and are not yet served, of which the first
// request_bytes make the request a worker serves next, as the gate read it; and the answer the
// client has not taken yet, which the gate sends on (then closes the connection when
// close_after says so).
struct Connection {
    netio::Socket fd = netio::kNoSocket;
    std::string bytes;
    std::size_t request_bytes = 0;
    HttpRequest request;
    std::string out;
    bool close_after = false;
};

void close_connection(Connection& connection);

class WorkerLane {
  public:
    using Work = std::function<void(Connection)>;
    // Connections waiting for a worker beyond this many are turned away.
    static constexpr std::size_t kQueueLimit = 256;

    WorkerLane(std::size_t workers, Work work);
    ~WorkerLane();
    WorkerLane(const WorkerLane&) = delete;
    WorkerLane& operator=(const WorkerLane&) = delete;

    // False (the connection left with the caller) when the queue is full or the lane stopped.
    bool push(Connection& connection);
    // Closes the connections still queued and waits for the workers to finish theirs.
    void stop();

  private:
    void run();

    Work work_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Connection> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace fee_bench::console

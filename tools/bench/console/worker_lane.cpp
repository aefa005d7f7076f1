/*
 * Hands connections from push() through a bounded queue to a fixed set of threads. The mutex
 * guards the queue and the stop flag, and is released while a connection is served or closed.
 */
#include "tools/bench/console/worker_lane.h"

namespace fee_bench::console {

void close_connection(Connection& connection) {
    if (connection.fd != netio::kNoSocket) {
        netio::close_socket(connection.fd);
        connection.fd = netio::kNoSocket;
    }
}

WorkerLane::WorkerLane(std::size_t workers, Work work) : work_(std::move(work)) {
    // The threads start while the constructor runs; workers_ is declared last, so the queue and
    // mutex they use already exist.
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { run(); });
    }
}

WorkerLane::~WorkerLane() {
    stop();
}

bool WorkerLane::push(Connection& connection) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= kQueueLimit) {
            return false;
        }
        queue_.push_back(std::move(connection));
    }
    ready_.notify_one();
    return true;
}

void WorkerLane::stop() {
    std::deque<Connection> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Taken out under the lock, so that the sockets are closed without holding it.
        left.swap(queue_);
    }
    ready_.notify_all();
    for (Connection& connection : left) {
        close_connection(connection);
    }
    for (std::thread& worker : workers_) {
        // Makes a second stop(), such as the destructor's, harmless.
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void WorkerLane::run() {
    for (;;) {
        Connection connection;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping wins over queued work, which stop() closes itself.
            if (stopping_) {
                return;
            }
            connection = std::move(queue_.front());
            queue_.pop_front();
        }
        work_(std::move(connection));
    }
}

}  // namespace fee_bench::console

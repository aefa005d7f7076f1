// The leanest controller stand-in: a pseudo-terminal whose master side, served by a thread,
// answers every request frame the simulator's parser accepts at once with one precomputed
// valid reply to the measured exchange (or, when silent, never answers). It keeps a slave
// descriptor of its own open, so the master never sees a hang-up while the host opens and closes
// the port.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/controller/request_parser.h"

namespace benchmarks {

struct ResponderOptions {
    bool silent = false;
    // When not negative, the time of each reply is also written here, one decimal line in
    // nanoseconds, for a host in another process (the timing program under Wine).
    int stamps_fd = -1;
};

class PtyResponder {
  public:
    // Opens the pseudo-terminal and starts serving; null with error set when that failed.
    static std::unique_ptr<PtyResponder> start(const ResponderOptions& options, std::string& error);
    ~PtyResponder();
    PtyResponder(const PtyResponder&) = delete;
    PtyResponder& operator=(const PtyResponder&) = delete;

    const std::string& slave_path() const { return slave_path_; }

    // Makes path a symbolic link to the slave, removed again when the responder stops. Fails,
    // with errno EEXIST, when path exists: it may be another responder's link.
    bool link(const std::string& path, std::string& error);

    std::size_t requests_seen() const { return requests_.load(); }

    // When the last byte of each reply was written, in order (benchmarks::now_ns clock).
    std::size_t replies_sent() const;
    std::vector<std::int64_t> reply_times() const;

  private:
    PtyResponder(const ResponderOptions& options, int master, int slave, int wake_read,
                 int wake_write, std::string slave_path);
    void serve();
    void on_bytes(const std::uint8_t* data, std::size_t count);
    void answer();

    ResponderOptions options_;
    int master_;
    int slave_;
    int wake_read_;
    int wake_write_;
    std::string slave_path_;
    std::string link_path_;
    std::vector<std::uint8_t> reply_;
    sim::RequestParser parser_;
    std::atomic<std::size_t> requests_{0};
    mutable std::mutex times_mutex_;
    std::vector<std::int64_t> times_;
    std::thread thread_;
};

}  // namespace benchmarks

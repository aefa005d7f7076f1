// One request as the HTTP library reads it: its head and body were gathered whole before a
// worker took the connection, so reading never waits on the client. Neither does writing,
// given somewhere to keep what the client does not take at once (up to kMaxKept bytes; the
// gate sends it on): a client that does not read holds no worker. Without it, or beyond
// that, writing waits at most kWriteWait for the client to take each piece.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <string_view>

namespace fee_bench::console {

class GatheredStream : public httplib::Stream {
  public:
    static constexpr std::chrono::milliseconds kWriteWait{5000};
    static constexpr std::size_t kMaxKept = std::size_t{256} * 1024;

    // kept: where the answer's untaken rest goes, or nullptr to wait for the client instead.
    GatheredStream(int fd, std::string_view request, std::string* kept)
        : fd_(fd), request_(request), kept_(kept) {}

    bool is_readable() const override { return read_ < request_.size(); }
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

    // True when the library read the request to its end, and no further.
    bool read_whole() const { return read_ == request_.size(); }

  private:
    ssize_t send_waiting(const char* ptr, size_t size);

    int fd_;
    std::string_view request_;
    std::size_t read_ = 0;
    std::string* kept_;
};

}  // namespace fee_bench::console

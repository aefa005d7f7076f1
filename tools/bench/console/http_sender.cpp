#include "tools/bench/console/http_sender.h"

#include "netio/listen_stream.h"
#include "netio/poll.h"

namespace fee_bench::console {
namespace {

// What the socket takes now: a count, 0 when it takes nothing yet, -1 when the client is gone.
std::ptrdiff_t send_now(netio::Socket fd, std::string_view bytes) {
    for (;;) {
        const std::ptrdiff_t n = netio::send_some(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            return n;
        }
        const int error = netio::last_error();
        if (!netio::interrupted(error)) {
            return netio::would_block(error) ? 0 : -1;
        }
    }
}

}  // namespace

bool HttpSender::send(std::string_view bytes) {
    if (kept_ == nullptr) {
        return send_waiting(bytes);
    }
    // Behind what is kept already, in order; kept only while there is room, else what is kept
    // goes first, waited for, and these bytes after it.
    if (!kept_->empty()) {
        if (kept_->size() + bytes.size() <= kMaxKept) {
            kept_->append(bytes);
            return true;
        }
        if (!send_waiting(*kept_)) {
            return false;
        }
        kept_->clear();
        return send_waiting(bytes);
    }
    const std::ptrdiff_t n = send_now(fd_, bytes);
    if (n < 0) {
        return false;
    }
    const std::string_view rest = bytes.substr(static_cast<std::size_t>(n));
    if (rest.size() > kMaxKept) {
        return send_waiting(rest);
    }
    kept_->append(rest);
    return true;
}

// A piece the client does not take within kWriteWait fails the answer, and the connection
// with it.
bool HttpSender::send_waiting(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::ptrdiff_t n = send_now(fd_, bytes);
        if (n < 0 || (n == 0 && !netio::wait_writable(fd_, static_cast<int>(kWriteWait.count())))) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string local_address(netio::Socket fd) {
    return netio::local_address(fd).host;
}

}  // namespace fee_bench::console

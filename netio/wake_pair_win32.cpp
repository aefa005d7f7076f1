#include <winsock2.h>

#include <array>
#include <system_error>

#include "netio/loopback_pair.h"
#include "netio/wake_pair.h"

namespace netio {

// Winsock polls only sockets, so the pipe of POSIX is a loopback connection here.
WakePair::WakePair() {
    auto [reader, writer] = loopback_pair();
    if (!set_nonblocking(reader.get(), true) || !set_nonblocking(writer.get(), true)) {
        throw std::system_error(last_error(), socket_category(), "ioctlsocket");
    }
    read_ = std::move(reader);
    write_ = std::move(writer);
}

void WakePair::wake() {
    // A full buffer means a wake is already pending.
    const char byte = 1;
    send_some(write_.get(), &byte, 1);
}

void WakePair::drain() {
    std::array<char, 64> bytes{};
    while (receive_some(read_.get(), bytes.data(), bytes.size()) > 0) {
    }
}

}  // namespace netio

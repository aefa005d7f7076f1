#include "netio/poll.h"

#include "netio/socket_api.h"

namespace netio {

bool wait_writable(Socket socket, int timeout_ms) {
    PollEntry entry{};
    entry.fd = socket;
    entry.events = POLLOUT;
    int ready = 0;
    do {
        ready = poll(std::span(&entry, 1), timeout_ms);
    } while (ready < 0 && interrupted(last_error()));
    return ready > 0 && (entry.revents & POLLOUT) != 0 &&
           (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

bool peer_closed(Socket socket) {
    PollEntry entry{};
    entry.fd = socket;
    entry.events = POLLIN;
    if (poll(std::span(&entry, 1), 0) <= 0) {
        return false;
    }
    if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        return true;
    }
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_PEEK) == 0;
}

}  // namespace netio

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "netio/socket.h"

namespace netio {

void start() {}

int last_error() {
    return errno;
}

bool would_block(int error) {
    // POSIX lets the two values differ, so both are tested.
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool interrupted(int error) {
    return error == EINTR;
}

std::string error_text(int error) {
    return std::generic_category().message(error);
}

const std::error_category& socket_category() {
    return std::generic_category();
}

std::ptrdiff_t send_some(Socket socket, const void* data, std::size_t count) {
    return ::send(socket, data, count, MSG_NOSIGNAL);
}

std::ptrdiff_t receive_some(Socket socket, void* data, std::size_t count) {
    return ::recv(socket, data, count, 0);
}

bool set_nonblocking(Socket socket, bool on) {
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
    // O_NONBLOCK changes.
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) {
        return false;
    }
    return fcntl(socket, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

void stop_sending(Socket socket) {
    ::shutdown(socket, SHUT_WR);
}

bool address_in_use(int error) {
    return error == EADDRINUSE;
}

bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

void close_socket(Socket socket) {
    if (socket != kNoSocket) {
        ::close(socket);
    }
}

}  // namespace netio

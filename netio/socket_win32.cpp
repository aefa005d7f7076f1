#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <string>
#include <system_error>

#include "netio/socket.h"

namespace netio {

void start() {
    // A function's static is made once, whichever thread comes first; the others wait for it.
    [[maybe_unused]] static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
}

int last_error() {
    return WSAGetLastError();
}

bool would_block(int error) {
    return error == WSAEWOULDBLOCK;
}

bool interrupted(int error) {
    return error == WSAEINTR;
}

std::string error_text(int error) {
    char text[256] = {};
    // n is 0 when the system has no text, which leaves words empty and leads to the fallback, such
    // as "socket error 12345". Ignoring inserts keeps placeholders such as %1 from needing
    // arguments.
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string words(text, n);
    // Trims from the back, so "Refused.\r\n" becomes "Refused".
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.')) {
        words.pop_back();
    }
    return words.empty() ? "socket error " + std::to_string(error) : words;
}

namespace {

class WinsockCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "winsock"; }
    std::string message(int error) const override { return error_text(error); }
};

}  // namespace

// Error categories compare by address, so every caller must get this one object.
const std::error_category& socket_category() {
    static const WinsockCategory category;
    return category;
}

// Winsock counts in int: a larger buffer goes in pieces, as any short send or receive does.
static int piece(std::size_t count) {
    // The minimum is taken before the cast: 3,000,000,000 becomes 2,147,483,647, not a negative
    // int.
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

std::ptrdiff_t send_some(Socket socket, const void* data, std::size_t count) {
    return ::send(socket, static_cast<const char*>(data), piece(count), 0);
}

std::ptrdiff_t receive_some(Socket socket, void* data, std::size_t count) {
    return ::recv(socket, static_cast<char*>(data), piece(count), 0);
}

bool set_nonblocking(Socket socket, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(socket, FIONBIO, &mode) == 0;
}

void stop_sending(Socket socket) {
    ::shutdown(socket, SD_SEND);
}

bool address_in_use(int error) {
    return error == WSAEADDRINUSE;
}

bool out_of_descriptors(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS;
}

void close_socket(Socket socket) {
    if (socket != kNoSocket) {
        ::closesocket(socket);
    }
}

}  // namespace netio

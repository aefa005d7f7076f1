// Sockets for the test equipment (simulator, console, tools) on every target: one set of calls
// over BSD sockets and over Winsock. Never part of the shipped libraries. On Windows include it
// (or <winsock2.h>) before <windows.h>, whose older socket header clashes with Winsock 2's.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#endif

#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

namespace netio {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// Makes the platform's sockets usable (WSAStartup, once, from any thread); nothing on POSIX.
// Every call here that makes a socket calls it first.
void start();

// The error of the last failed socket call on this thread (errno, WSAGetLastError).
int last_error();
// Whether error means the call would have blocked on a non-blocking socket.
bool would_block(int error);
// Whether error means a signal interrupted the call (try again).
bool interrupted(int error);
// The platform's words for error.
std::string error_text(int error);
// The category of last_error's numbers, for a std::system_error (its words are error_text's).
const std::error_category& socket_category();

// Sends what the socket takes at once: the count sent, or -1 (see last_error). Never raises
// SIGPIPE when the peer has gone.
std::ptrdiff_t send_some(Socket socket, const void* data, std::size_t count);
// Receives what has arrived, at most count bytes: the count, 0 when the peer closed, or -1.
std::ptrdiff_t receive_some(Socket socket, void* data, std::size_t count);
// Switches non-blocking mode; false when the platform refused.
bool set_nonblocking(Socket socket, bool on);
// Sends nothing more: the peer reads to the end of what was sent.
void stop_sending(Socket socket);
// Whether error means another socket holds the address.
bool address_in_use(int error);
// Whether error means the process or the system has no descriptors left for another socket.
bool out_of_descriptors(int error);
// Closes the socket (close, closesocket); kNoSocket is ignored.
void close_socket(Socket socket);

// A socket that closes itself; move-only.
class UniqueSocket {
  public:
    explicit UniqueSocket(Socket socket = kNoSocket) : socket_(socket) {}
    UniqueSocket(UniqueSocket&& other) noexcept : socket_(other.release()) {}
    UniqueSocket& operator=(UniqueSocket&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;
    ~UniqueSocket() { reset(); }

    Socket get() const { return socket_; }
    // Gives the socket up without closing it.
    Socket release() { return std::exchange(socket_, kNoSocket); }
    void reset(Socket socket = kNoSocket) {
        if (socket_ != kNoSocket) {
            close_socket(socket_);
        }
        socket_ = socket;
    }
    explicit operator bool() const { return socket_ != kNoSocket; }

  private:
    Socket socket_;
};

}  // namespace netio

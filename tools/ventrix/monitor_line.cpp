#include "tools/ventrix/monitor_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "controller/line_settings.h"

namespace ventrix_cli {
namespace {

namespace telnet = ventrix::telnet;

constexpr int kWriteWaitMs = 1000;
constexpr int kConnectWaitMs = 1000;

// Writes all of it, waiting a while for room each time; false when the peer takes no more.
// A socket is written with send, so a peer gone raises no SIGPIPE.
bool write_all(int fd, bool socket, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = socket ? send(fd, data, count, MSG_NOSIGNAL) : ::write(fd, data, count);
        if (n > 0) {
            data += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kWriteWaitMs) <= 0) {
            return false;
        }
    }
    return true;
}

bool send_all(int fd, const std::uint8_t* data, std::size_t count) {
    return write_all(fd, true, data, count);
}

std::string open_device(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return path + " cannot be opened: " + std::strerror(errno);
    }
    if (isatty(fd) == 0) {
        return path + " is not a serial port";
    }
    // The monitor must be the only program on each line.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return path + " is held by another program";
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return path + ": the line settings were refused: " + std::strerror(errno);
    }
    ventrix::set_controller_line(tio);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return path + ": the line settings were refused: " + std::strerror(errno);
    }
    return {};
}

addrinfo* resolve(const ventrix::Endpoint& e, bool passive, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(e.port);
    if (const int rc = getaddrinfo(e.host, service.c_str(), &hints, &found); rc != 0) {
        error = std::string(e.host) + ": " + gai_strerror(rc);
        return nullptr;
    }
    return found;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

std::unique_ptr<MonitorLine> MonitorLine::open(const std::string& address, bool listen,
                                               std::string& error) {
    std::unique_ptr<MonitorLine> line(new MonitorLine());
    line->address_ = address;
    if (address.find("://") == std::string::npos) {
        error = open_device(address, line->device_);
        return error.empty() ? std::move(line) : nullptr;
    }
    ventrix::Endpoint e;
    if (const ventrix::MapRefusal why = ventrix::parse_url(address.c_str(), e, listen);
        why != ventrix::MapRefusal::None) {
        error = address + ": " + ventrix::refusal_words(why);
        return nullptr;
    }
    line->endpoint_ = e;
    if (!listen) {
        return line;  // connected to when the host first sends
    }
    addrinfo* found = resolve(e, true, error);
    if (found == nullptr) {
        return nullptr;
    }
    line->listener_ = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    const bool ok = line->listener_ >= 0 &&
                    setsockopt(line->listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                    bind(line->listener_, found->ai_addr, found->ai_addrlen) == 0 &&
                    ::listen(line->listener_, 4) == 0;
    freeaddrinfo(found);
    if (!ok) {
        error = address + ": cannot listen: " + std::strerror(errno);
        return nullptr;
    }
    return line;
}

MonitorLine::~MonitorLine() {
    close_fd(connection_);
    close_fd(listener_);
    close_fd(device_);
}

int MonitorLine::fd() const {
    if (device_ >= 0) {
        return device_;
    }
    return connection_ >= 0 ? connection_ : listener_;
}

bool MonitorLine::connect_now() {
    std::string error;
    addrinfo* found = resolve(*endpoint_, false, error);
    if (found == nullptr) {
        return false;
    }
    connection_ = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval bound{kConnectWaitMs / 1000, 0};
    setsockopt(connection_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    const bool ok = connect(connection_, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!ok) {
        close_fd(connection_);
        return false;
    }
    fcntl(connection_, F_SETFL, fcntl(connection_, F_GETFL) | O_NONBLOCK);
    if (endpoint_->scheme == ventrix::PortScheme::Rfc2217) {
        client_decoder_ = telnet::Decoder{};
        client_options_ = telnet::Options{};
        std::uint8_t greeting[telnet::kGreetingSize];
        const std::size_t n = telnet::client_greeting(client_options_, greeting);
        return send_all(connection_, greeting, n);
    }
    return true;
}

LineRead MonitorLine::read(std::uint8_t* data, std::size_t capacity) {
    LineRead r;
    if (device_ < 0 && connection_ < 0) {
        if (listener_ >= 0) {
            connection_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            const int one = 1;
            setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            server_.reset();
            if (connection_ >= 0 && endpoint_->scheme == ventrix::PortScheme::Rfc2217) {
                server_.emplace();
            }
        }
        return r;
    }
    const int fd = this->fd();
    const ssize_t n = ::read(fd, data, capacity);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return r;
    }
    if (n <= 0) {
        r.why = n == 0 ? "end of input" : std::strerror(errno);
        if (device_ >= 0) {
            r.gone = true;
        } else {
            r.ended = true;
            end_connection();
        }
        return r;
    }
    const auto count = static_cast<std::size_t>(n);
    if (!endpoint_ || endpoint_->scheme == ventrix::PortScheme::Tcp) {
        r.size = count;
        return r;
    }
    std::vector<std::uint8_t> answer;
    if (server_) {
        const sim::TelnetServer::Taken taken = server_->take({data, count});
        // A read of Telnet commands alone leaves no data, and an empty vector's data() may be null.
        if (!taken.data.empty()) {
            std::memcpy(data, taken.data.data(), taken.data.size());
        }
        r.size = taken.data.size();
        answer = taken.answer;
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const telnet::Decoder::Got got = client_decoder_.feed(data[i]);
            if (got == telnet::Decoder::Got::Data) {
                data[r.size++] = client_decoder_.data();
            } else if (got == telnet::Decoder::Got::Command) {
                std::uint8_t reply[3];
                const telnet::Command& c = client_decoder_.command();
                const std::size_t k = client_options_.answer(c.verb, c.option, reply);
                answer.insert(answer.end(), reply, reply + k);
            }
        }
    }
    if (!answer.empty()) {
        send_all(connection_, answer.data(), answer.size());
    }
    return r;
}

bool MonitorLine::write(const std::uint8_t* data, std::size_t count) {
    if (device_ >= 0) {
        return write_all(device_, false, data, count);
    }
    if (connection_ < 0 && (listener_ >= 0 || !connect_now())) {
        return false;  // no host connected to take it, or the controller cannot be reached
    }
    if (endpoint_->scheme == ventrix::PortScheme::Tcp) {
        return send_all(connection_, data, count);
    }
    std::vector<std::uint8_t> out(count * 2);
    out.resize(telnet::escape(data, count, out.data()));
    return send_all(connection_, out.data(), out.size());
}

void MonitorLine::end_connection() {
    close_fd(connection_);
    server_.reset();
}

}  // namespace ventrix_cli

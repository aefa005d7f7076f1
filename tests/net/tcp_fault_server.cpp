// Endpoints that misbehave at the TCP level, one listener per kind of fault, for the tests of
// mapped ports natively and under Wine. Each answers a request with the simulated
// controller's own reply, then does what its name says. Listens on 127.0.0.1 only.
//
//   tcp-fault-server FILE     writes "NAME PORT" lines to FILE (complete once it exists) and
//                             serves until SIGTERM or SIGINT
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controller/command_table.h"
#include "controller/frame.h"
#include "controller/telnet_codec.h"
#include "controller/telnet_server_side.h"
#include "sim/controller/controller_model.h"
#include "sim/controller/request_parser.h"
#include "sim/controller/responder.h"

namespace {

namespace telnet = ventrix::telnet;
using Bytes = std::vector<std::uint8_t>;

std::atomic<bool> g_stop{false};

void on_signal(int /*signal*/) {
    g_stop = true;
}

int listener(int backlog) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd, backlog) != 0) {
        std::perror("tcp-fault-server: listen");
        std::exit(1);
    }
    return fd;
}

int port_of(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

void send_bytes(int fd, const Bytes& bytes) {
    if (!bytes.empty()) {
        [[maybe_unused]] const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Bytes escaped(const Bytes& data) {
    Bytes out(data.size() * 2);
    out.resize(telnet::escape(data.data(), data.size(), out.data()));
    return out;
}

// One connection's view: the request (Telnet taken out when telnet), the reply the model
// gives it, and whether the client asked for COM-PORT-OPTION.
struct Heard {
    bool request = false;
    Bytes reply;
    bool asked_com_port = false;
};

// Reads until a whole request arrived, the client closed, or 3 s passed.
Heard hear(int fd, bool telnet_in_use) {
    Heard heard;
    sim::RequestParser parser;
    telnet::Decoder decoder;
    sim::ControllerModel model(5);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!heard.request && std::chrono::steady_clock::now() < end && !g_stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        std::uint8_t buffer[1024];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        Bytes data;
        for (ssize_t i = 0; i < n; ++i) {
            if (!telnet_in_use) {
                data.push_back(buffer[i]);
                continue;
            }
            const telnet::Decoder::Got got = decoder.feed(buffer[i]);
            if (got == telnet::Decoder::Got::Data) {
                data.push_back(decoder.data());
            } else if (got == telnet::Decoder::Got::Command &&
                       decoder.command().verb == telnet::kWill &&
                       decoder.command().option == telnet::kComPort) {
                heard.asked_com_port = true;
            }
        }
        for (const sim::ParseEvent& e : parser.feed(data)) {
            if (e.is_request) {
                heard.request = true;
                const sim::Response r = sim::respond(model, e.request, sim::AddressFilter{});
                heard.reply = r.reply.value_or(Bytes{});
            }
        }
    }
    return heard;
}

// Waits for the client to close (or 3 s): what a silent server does.
void wait_for_close(int fd) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end && !g_stop) {
        pollfd p{fd, POLLIN, 0};
        std::uint8_t byte = 0;
        if (poll(&p, 1, 50) > 0 && recv(fd, &byte, 1, 0) <= 0) {
            return;
        }
    }
}

void reset(int fd) {
    const linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

// Sends pattern over and over after the request, reading and dropping what the client sends,
// until the client closes (or 15 s): a server that keeps a read busy with commands that are
// never a reply.
void flood(int fd, const Bytes& pattern) {
    Bytes block;
    while (block.size() < 4096) {
        block.insert(block.end(), pattern.begin(), pattern.end());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end && !g_stop) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        std::uint8_t dropped[1024];
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            recv(fd, dropped, sizeof dropped, MSG_DONTWAIT) == 0) {
            return;
        }
        if ((p.revents & POLLOUT) != 0 &&
            send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN) {
            return;
        }
    }
}

struct Fault {
    const char* name;
    bool telnet_in_use;
    // Given the connection and what was heard; the connection is closed afterwards.
    void (*serve)(int fd, const Heard& heard);
    // What the server does between the connect and the request, when anything.
    void (*before_request)(int fd) = nullptr;
};

const Bytes kNop = {telnet::kIac, 241};
const Bytes kWillEcho = {telnet::kIac, telnet::kWill, 1};
// NOTIFY-MODEMSTATE (server), with the state byte FF escaped.
const Bytes kModemState = {telnet::kIac, telnet::kSb,  telnet::kComPort, 107,
                           telnet::kIac, telnet::kIac, telnet::kIac,     telnet::kSe};

// The reply to an earlier counters read, from the controller as it stood then (9 records): what
// the line gave the server before this connection.
Bytes earlier_counters_reply() {
    const ventrix::CommandRow& row = ventrix::command_row(ventrix::CommandId::GetRcdTotalNum);
    std::uint8_t request[16];
    const std::size_t n = ventrix::build_frame(1, 0xFF, row.code, nullptr, 0, request);
    sim::RequestParser parser;
    sim::ControllerModel model(9);
    for (const sim::ParseEvent& e : parser.feed({request, n})) {
        if (e.is_request) {
            return escaped(
                sim::respond(model, e.request, sim::AddressFilter{}).reply.value_or(Bytes{}));
        }
    }
    return {};
}

// Takes the client's greeting, until it has been quiet for 20 ms, and returns what a device
// server answers to it (the protocol's server half).
Bytes take_greeting(int fd) {
    telnet::ServerSide server;
    Bytes answers;
    int wait_ms = 1000;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        std::uint8_t buffer[256];
        const ssize_t n = poll(&p, 1, wait_ms) > 0 ? recv(fd, buffer, sizeof buffer, 0) : 0;
        if (n <= 0) {
            return answers;
        }
        for (ssize_t i = 0; i < n; ++i) {
            std::uint8_t answer[telnet::ServerSide::kAnswerSize];
            answers.insert(answers.end(), answer, answer + server.take(buffer[i], answer));
        }
        wait_ms = 20;
    }
}

// Answers the greeting at once, then hands on an earlier reply only when the client next sends
// anything: a device server's small write waits for the client's acknowledgement of what it
// sent last (Nagle), and a system may delay that acknowledgement by 200 ms. A client that sends
// nothing between its greeting and its request gets that reply behind its request.
void answer_greeting_then_hold(int fd) {
    send_bytes(fd, take_greeting(fd));
    pollfd p{fd, POLLIN, 0};
    std::uint8_t byte = 0;
    if (poll(&p, 1, 1000) > 0 && recv(fd, &byte, 1, MSG_PEEK) == 1) {
        send_bytes(fd, earlier_counters_reply());
    }
}

const Fault kFaults[] = {
    {"close", false, nullptr},  // accepts and closes before reading anything
    {"silent", false, [](int fd, const Heard&) { wait_for_close(fd); }},
    {"bytewise", false,
     [](int fd, const Heard& h) {
         for (const std::uint8_t b : h.reply) {
             send_bytes(fd, {b});
             pause_ms(2);
         }
     }},
    {"cut", false,
     [](int fd, const Heard& h) {
         send_bytes(fd, Bytes(h.reply.begin(), h.reply.begin() + h.reply.size() / 2));
         pause_ms(20);
     }},
    {"reset", false,
     [](int fd, const Heard& h) {
         send_bytes(fd, Bytes(h.reply.begin(), h.reply.begin() + h.reply.size() / 2));
         pause_ms(20);
         reset(fd);
     }},
    {"iac-split", true,
     [](int fd, const Heard& h) {
         // Each doubled FF leaves in two pieces, apart.
         Bytes piece;
         bool pair_open = false;
         for (const std::uint8_t b : escaped(h.reply)) {
             piece.push_back(b);
             pair_open = b == telnet::kIac && !pair_open;
             if (pair_open) {
                 send_bytes(fd, piece);
                 piece.clear();
                 pause_ms(10);
             }
         }
         send_bytes(fd, piece);
     }},
    {"telnet-mid-reply", true,
     [](int fd, const Heard& h) {
         const Bytes e = escaped(h.reply);
         const std::size_t half = 7;  // past the addressee's FF pair
         Bytes out(e.begin(), e.begin() + half);
         for (const Bytes* c : {&kNop, &kWillEcho, &kModemState}) {
             out.insert(out.end(), c->begin(), c->end());
         }
         out.insert(out.end(), e.begin() + half, e.end());
         send_bytes(fd, out);
     }},
    {"no-com-port", true,
     [](int fd, const Heard& h) {
         if (h.asked_com_port) {
             send_bytes(fd, {telnet::kIac, telnet::kDont, telnet::kComPort});
         }
         send_bytes(fd, escaped(h.reply));
     }},
    {"no-negotiation", true, [](int fd, const Heard& h) { send_bytes(fd, escaped(h.reply)); }},
    {"held-until-acknowledged", true,
     [](int fd, const Heard& h) { send_bytes(fd, escaped(h.reply)); }, answer_greeting_then_hold},
    {"nop-flood", true, [](int fd, const Heard&) { flood(fd, kNop); }},
    // Each WILL and WONT changes the state the client agreed to, so it answers every one.
    {"negotiation-flood", true,
     [](int fd, const Heard&) {
         flood(fd, {telnet::kIac, telnet::kWill, telnet::kBinary, telnet::kIac, telnet::kWont,
                    telnet::kBinary});
     }},
    {"endless-subnegotiation", true,
     [](int fd, const Heard&) {
         send_bytes(fd, {telnet::kIac, telnet::kSb, telnet::kComPort, 107});
         flood(fd, {0});
     }},
};

void serve(int listen_fd, const Fault& fault) {
    while (!g_stop) {
        pollfd p{listen_fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (fault.before_request != nullptr) {
            fault.before_request(fd);
        }
        if (fault.serve != nullptr) {
            fault.serve(fd, hear(fd, fault.telnet_in_use));
        }
        close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tcp-fault-server FILE\n");
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    std::string lines;
    std::vector<std::thread> threads;
    std::vector<int> fds;
    for (const Fault& f : kFaults) {
        const int fd = listener(8);
        fds.push_back(fd);
        lines += std::string(f.name) + " " + std::to_string(port_of(fd)) + "\n";
        threads.emplace_back([fd, &f] { serve(fd, f); });
    }
    // Nothing listens on a port just given back.
    const int closed = listener(1);
    lines += "refused " + std::to_string(port_of(closed)) + "\n";
    close(closed);
    // A listener whose queue is full and never accepted: a further connect goes unanswered.
    const int full = listener(0);
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_of(full)));
    if (connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("tcp-fault-server: filling the queue");
    }
    lines += "unanswered " + std::to_string(port_of(full)) + "\n";

    const std::string path = argv[1];
    std::ofstream(path + ".part") << lines;
    std::rename((path + ".part").c_str(), path.c_str());
    for (std::thread& t : threads) {
        t.join();
    }
    close(filler);
    close(full);
    for (const int fd : fds) {
        close(fd);
    }
    return 0;
}

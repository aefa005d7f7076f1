#include "sim/controller/controller_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/com_exchange.h"
#include "controller/frame.h"
#include "controller/internal_commands.h"
#include "controller/read_budget.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/log_stamps.h"
#include "tests/support/test_controller.h"

namespace {

using sim::Bytes;
using sim::Direction;
using sim::FaultKind;
using test_support::bytes;
using namespace std::chrono_literals;

const Bytes kWorkedRequest = bytes("96 34 55 22 01 FF 32 03 00 12 34 26 6C 83");

// A host that talks to the line with nothing but termios: open, raw, write, read, close.
class PlainHost {
  public:
    explicit PlainHost(const std::string& path, bool make_raw = true)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        if (fd_ >= 0 && make_raw) {
            termios tio{};
            tcgetattr(fd_, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~PlainHost() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    PlainHost(const PlainHost&) = delete;
    PlainHost& operator=(const PlainHost&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool send(const Bytes& b) const {
        return write(fd_, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    }
    // Up to count bytes, within the host's 2 s.
    Bytes receive(std::size_t count) const {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            std::uint8_t buffer[64];
            const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

  private:
    int fd_;
};

std::vector<sim::LogEntry> entries(const sim::ControllerServer& c, Direction d) {
    std::vector<sim::LogEntry> out;
    for (const sim::LogEntry& e : c.log()) {
        if (e.direction == d) {
            out.push_back(e);
        }
    }
    return out;
}

// A line of the test's own: one end of a socket pair, the host holding the other.
class SocketPairLine final : public sim::Line {
  public:
    explicit SocketPairLine(int fd) : fd_(fd) {}
    ~SocketPairLine() override { close(fd_); }
    SocketPairLine(const SocketPairLine&) = delete;
    SocketPairLine& operator=(const SocketPairLine&) = delete;

    netio::Socket fd() const override { return fd_; }
    std::string path() const override { return "socketpair:" + std::to_string(fd_); }
    sim::LineRead read(std::span<std::uint8_t> buffer) override {
        const ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            return {static_cast<std::size_t>(n), false, {}};
        }
        return {0, n == 0 || errno != EAGAIN, "the host's end closed"};
    }
    // Nothing to reopen: the line stays lost until the server stops.
    void recover(const std::string& /*why*/, sim::LineHost& host) override {
        while (host.pause(std::chrono::milliseconds(50))) {
        }
    }
    void hang_up(sim::LineHost& /*host*/) override { shutdown(fd_, SHUT_RDWR); }
    void link(const std::string& /*path*/) override { throw sim::PathRefused("no device"); }

  private:
    int fd_;
};

// The caller chooses the line: the server answers on one it did not make, and says so as the
// line's address; a line given beside options that name another is refused.
TEST(ControllerServer, ServesALineTheCallerMade) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    auto line = std::make_unique<SocketPairLine>(ends[0]);
    const std::string address = line->path();
    sim::ControllerServer controller(std::move(line), {});
    EXPECT_EQ(controller.line_address(), address);

    ASSERT_EQ(write(ends[1], kWorkedRequest.data(), kWorkedRequest.size()),
              static_cast<ssize_t>(kWorkedRequest.size()));
    Bytes reply(30);
    std::size_t got = 0;
    pollfd p{ends[1], POLLIN, 0};
    while (got < reply.size() && poll(&p, 1, 2000) > 0) {
        const ssize_t n = read(ends[1], reply.data() + got, reply.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(got, reply.size());
    EXPECT_EQ(ventrix::check_reply(reply.data(), 0x32, 19), ventrix::FrameVerdict::Ok);
    EXPECT_EQ(controller.last_frame(Direction::Request), kWorkedRequest);
    controller.stop();
    close(ends[1]);

    for (const auto& set : {+[](sim::ServeOptions& o) { o.device = "/nonexistent/tty"; },
                            +[](sim::ServeOptions& o) { o.listen = "tcp://127.0.0.1:0"; }}) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        close(ends[1]);
        sim::ServeOptions options;
        set(options);
        EXPECT_THROW(sim::ControllerServer(std::make_unique<SocketPairLine>(ends[0]), options),
                     std::invalid_argument);
    }
}

TEST(ControllerServer, AnswersTheWorkedRequestOfAPlainTermiosHost) {
    sim::ControllerServer controller;
    PlainHost host(controller.line_address());
    ASSERT_TRUE(host.is_open());
    ASSERT_TRUE(host.send(kWorkedRequest));
    const Bytes reply = host.receive(30);
    ASSERT_EQ(reply.size(), 30U);
    EXPECT_EQ(ventrix::check_reply(reply.data(), 0x32, 19), ventrix::FrameVerdict::Ok);
    EXPECT_EQ(reply[5], 0x01);  // from the controller
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 12),
              bytes("00 12 34 01"));  // no such record

    const std::vector<sim::LogEntry> log = controller.log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].direction, Direction::Request);
    EXPECT_EQ(log[0].bytes, kWorkedRequest);
    EXPECT_EQ(log[1].direction, Direction::Reply);
    EXPECT_EQ(log[1].bytes, reply);
}

// The line is raw before any host configures it: no echo of the host's bytes, no line editing
// holding the reply back, no translation of bytes.
TEST(ControllerServer, IsRawForAHostThatLeavesTheSettingsAlone) {
    sim::ControllerServer controller;
    PlainHost host(controller.line_address(), false);
    const Bytes request = bytes("96 34 55 22 01 FF 43 08 00 0D 0A 11 13 00 7F 03 79 36 83");
    ASSERT_TRUE(host.send(request));
    ASSERT_EQ(host.receive(12).size(), 12U);
    ASSERT_TRUE(host.send(kWorkedRequest));
    EXPECT_EQ(host.receive(30).size(), 30U);
    const std::vector<sim::LogEntry> requests = entries(controller, Direction::Request);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].bytes, request);
    EXPECT_EQ(controller.model().clock(), (sim::Clock{0x0D, 0x0A, 0x11, 0x13, 0x00, 0x7F, 0x03}));
    EXPECT_EQ(entries(controller, Direction::Rejected).size(), 0U);
}

TEST(ControllerServer, WritesTheHexLog) {
    const std::string path =
        std::filesystem::temp_directory_path() / ("ventrix-sim-log-" + std::to_string(getpid()));
    {
        sim::ServeOptions options;
        options.log_path = path;
        sim::ControllerServer controller(options);
        PlainHost host(controller.line_address());
        ASSERT_TRUE(host.send(test_support::join(bytes("00 11"), kWorkedRequest)));
        ASSERT_EQ(host.receive(30).size(), 30U);
        // Read while the controller still runs: every line is flushed as it is written.
        std::FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char text[4096] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        const auto log = test_support::unstamped(std::string(text, n));
        EXPECT_TRUE(log.every_line_stamped) << std::string(text, n);
        EXPECT_EQ(log.text,
                  "bad 00 11\n"
                  "note rejected: noise before a start marker\n"
                  "req 96 34 55 22 01 FF 32 03 00 12 34 26 6C 83\n"
                  "rep 96 34 55 22 FF 01 32 13 00 12 34 01 00 00 00 00 00 00 00 00 00 00 00 00 "
                  "00 00 00 27 6E 83\n");
    }
    std::filesystem::remove(path);
}

// An embedding program sees every entry as it is logged, the reply before it goes out.
TEST(ControllerServer, HandsEveryLogEntryToItsObserver) {
    std::vector<sim::LogEntry> seen;  // written on the serving thread, read after stop()
    sim::ServeOptions options;
    options.on_log = [&seen](const sim::LogEntry& e) { seen.push_back(e); };
    sim::ControllerServer controller(options);
    PlainHost host(controller.line_address());
    ASSERT_TRUE(host.send(test_support::join(bytes("00 11"), kWorkedRequest)));
    ASSERT_EQ(host.receive(30).size(), 30U);
    controller.stop();
    std::vector<Direction> directions;
    directions.reserve(seen.size());
    for (const sim::LogEntry& e : seen) {
        directions.push_back(e.direction);
    }
    EXPECT_EQ(directions, (std::vector<Direction>{Direction::Rejected, Direction::Note,
                                                  Direction::Request, Direction::Reply}));
    EXPECT_EQ(seen.size(), controller.log().size());
}

// The state file follows every change, made by a host or by the embedding program, and
// `reset` returns to what was read at the start.
TEST(ControllerServer, KeepsItsStateFileCurrent) {
    const std::string path =
        std::filesystem::temp_directory_path() / ("ventrix-sim-state-" + std::to_string(getpid()));
    std::filesystem::remove(path);
    sim::ServeOptions options;
    options.state_path = path;
    {
        sim::ControllerServer first(options);
        first.with_model([](sim::ControllerModel& m) { m.add_record(m.make_record(40)); });
        ASSERT_TRUE(std::filesystem::exists(path));
    }
    {
        sim::ControllerServer second(options);
        EXPECT_EQ(second.model().records().size(), 6U);
        PlainHost host(second.line_address());
        ASSERT_TRUE(host.send(bytes("96 34 55 22 01 FF 38 03 00 00 00 00 00 83")));  // all
        ASSERT_EQ(host.receive(12).size(), 12U);
        EXPECT_EQ(sim::load_state(path)->records.size(), 0U);  // saved before the reply
        second.reset();
        EXPECT_EQ(second.model().records().size(), 6U);
    }
    EXPECT_EQ(sim::load_state(path)->records.size(), 6U);
    std::filesystem::remove(path);
}

// The native library's own cycle, 100 times: O_NONBLOCK open, flock, TIOCEXCL, raw 9600,
// flush, write, read, TIOCNXCL, close. The line must come through every one of them.
TEST(ControllerServer, ServesOneHundredExchangesOfTheNativeLibrary) {
    test_support::TestController sim(7);
    for (int i = 0; i < 100; ++i) {
        const std::uint8_t entry[5] = {1, 0, 0, static_cast<std::uint8_t>(i >> 8),
                                       static_cast<std::uint8_t>(i)};
        std::uint8_t status = 0xEE;
        ASSERT_TRUE(ventrix::ComExchange(sim.port(), entry, 5, 0x51, 1, &status, 1).ok()) << i;
        EXPECT_EQ(status, 0x00);
    }
    std::uint8_t counters[11] = {};
    ASSERT_TRUE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    EXPECT_EQ(counters[10], 100);  // every entry arrived, each once
    EXPECT_EQ(entries(sim.controller(), Direction::Rejected).size(), 0U);
}

TEST(ControllerServer, AfterTheLineVanishesTheLinkLeadsToAFreshOne) {
    test_support::TestController sim(9);
    const std::string before = sim->line_address();
    sim->set_fault(*sim::parse_fault("vanish:4"));
    std::uint8_t counters[11] = {};
    EXPECT_FALSE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    const std::string after = sim->line_address();
    EXPECT_NE(after, before);
    EXPECT_EQ(std::filesystem::read_symlink(sim.device_path()), after);
    sim->clear_faults();
    EXPECT_TRUE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    EXPECT_EQ(counters[2], 5);
    const std::vector<sim::LogEntry> notes = entries(sim.controller(), Direction::Note);
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_EQ(notes[0].text, "fault vanish:4");
    EXPECT_EQ(notes[1].text, "line " + before + " vanished; new line " + after);
}

TEST(ControllerServer, LogsTheWriteOnlyCommandAndNeverAnswersIt) {
    test_support::TestController sim(4);
    const std::size_t from = sim->log_size();
    ASSERT_EQ(ventrix::internal_command<ventrix::CommandId::CmdE0>(sim.port(), 1), 1);
    ASSERT_TRUE(sim->wait_for_request(0xE0, 2s, from));
    const std::vector<sim::LogEntry> log = sim->log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].bytes, bytes("96 34 55 22 00 FF E0 02 00 01 01 02 83"));
    EXPECT_EQ(log[1].direction, Direction::Note);
    EXPECT_TRUE(sim->model().settings().flag_e0);
}

TEST(ControllerServer, AnswersOnlyItsOwnAddressUnlessAskedForAny) {
    sim::ServeOptions options;
    options.address = *sim::parse_address("2");
    test_support::TestController sim(5, options);
    std::uint8_t counters[11] = {};
    EXPECT_TRUE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 2, counters, 11).ok());
    EXPECT_FALSE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    EXPECT_EQ(entries(sim.controller(), Direction::Note).back().text,
              "addressed to 0x01, not answered");

    options.address = *sim::parse_address("any");
    test_support::TestController any(6, options);
    PlainHost host(any.device_path());
    ASSERT_TRUE(host.send(bytes("96 34 55 22 2A FF 36 00 00 00 83")));
    const Bytes reply = host.receive(22);
    ASSERT_EQ(reply.size(), 22U);
    EXPECT_EQ(ventrix::check_reply(reply.data(), 0x36, 11), ventrix::FrameVerdict::Ok);
    EXPECT_EQ(reply[5], 0x2A);  // answers as the address it was asked at
}

TEST(ControllerServer, ControlLinesAndModelAccessTakeEffectOnTheNextExchange) {
    test_support::TestController sim(8);
    std::uint8_t counters[11] = {};
    EXPECT_TRUE(sim->apply_control_line("records 12"));
    ASSERT_TRUE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    EXPECT_EQ(counters[2], 12);
    sim->with_model([](sim::ControllerModel& m) { m.add_record(m.make_record(99)); });
    ASSERT_TRUE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    EXPECT_EQ(counters[2], 13);
    EXPECT_TRUE(sim->apply_control_line("fault bad-s"));
    EXPECT_FALSE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    EXPECT_TRUE(sim->apply_control_line("reset"));
    ASSERT_TRUE(ventrix::ComExchange(sim.port(), nullptr, 0, 0x36, 1, counters, 11).ok());
    EXPECT_EQ(counters[2], 5);
    EXPECT_FALSE(sim->apply_control_line("explode"));
}

// A reply held back for a minute must not hold up the controller's end.
TEST(ControllerServer, StopsWhileAReplyIsHeldBack) {
    auto controller = std::make_unique<sim::ControllerServer>();
    controller->set_fault(*sim::parse_fault("slow:60000"));
    PlainHost host(controller->line_address());
    ASSERT_TRUE(host.send(kWorkedRequest));
    ASSERT_TRUE(controller->wait_for_request(0x32, 2s));
    const auto start = std::chrono::steady_clock::now();
    controller.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TestController, SetsTheDeviceDirectoryAndCleansUp) {
    std::string dir;
    {
        test_support::TestController sim(11);
        dir = sim.dir();
        const char* set = std::getenv("VENTRIX_DEVICE_DIR");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(std::string(set), dir);
        EXPECT_EQ(std::filesystem::read_symlink(dir + "/COM11"), sim->line_address());
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_EQ(std::getenv("VENTRIX_DEVICE_DIR"), nullptr);
}

}  // namespace

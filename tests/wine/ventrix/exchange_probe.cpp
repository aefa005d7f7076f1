#include "tests/wine/ventrix/exchange_probe.h"

#include <gtest/gtest.h>

namespace wine_test {

Exchange run_exchange(const SimLink& sim, const std::function<int(int port)>& call,
                      bool on_the_wire) {
    handle_events().clear();
    const std::size_t mark = sim.mark();
    const auto start = std::chrono::steady_clock::now();
    Exchange e;
    e.mark = mark;
    e.result = call(sim.port());
    e.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // A reply the host has received may reach the log a moment later.
    const std::vector<LogLine> lines =
        on_the_wire ? sim.wait_for(mark, e.result == 1 ? "rep" : "req", 1) : sim.since(mark);
    e.requests = frames_of(lines, "req");
    e.replies = frames_of(lines, "rep");
    e.port_events = events_for("\\\\.\\COM");
    return e;
}

std::string device_name(int port) {
    return "\\\\.\\COM" + std::to_string(port);
}

Bytes request_frame(std::uint8_t to, std::uint8_t command, const Bytes& payload) {
    Bytes f{0x96, 0x34, 0x55, 0x22, to, 0xFF, command, static_cast<std::uint8_t>(payload.size())};
    std::uint8_t x = 0;
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload) {
        f.push_back(b);
        x = static_cast<std::uint8_t>(x ^ b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    f.push_back(x);
    f.push_back(static_cast<std::uint8_t>(sum + x));
    f.push_back(0x83);
    return f;
}

Bytes payload_of(const Bytes& reply, std::size_t length) {
    if (reply.size() != length + 11) {
        return {};
    }
    return {reply.begin() + 8, reply.begin() + 8 + static_cast<std::ptrdiff_t>(length)};
}

void expect_opened_and_closed(const Exchange& e, int port) {
    ASSERT_EQ(e.port_events.size(), 2U) << "expected one open and one close of the port";
    EXPECT_EQ(e.port_events[0].kind, HandleEvent::Kind::Open);
    EXPECT_EQ(e.port_events[0].name, device_name(port));
    EXPECT_NE(e.port_events[0].handle, INVALID_HANDLE_VALUE);
    // Wine lets a second opener in whatever the share mode; Windows refuses one because of it.
    EXPECT_EQ(e.port_events[0].access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(e.port_events[0].share, 0U) << "the port must be opened for exclusive use";
    EXPECT_EQ(e.port_events[0].disposition, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(e.port_events[0].flags, 0U) << "synchronous I/O, no attributes";
    EXPECT_EQ(e.port_events[1].kind, HandleEvent::Kind::Close);
    EXPECT_EQ(e.port_events[1].handle, e.port_events[0].handle);
}

}  // namespace wine_test

// What the controller's scenario files share: the calls they make most, the list entries they
// send and the checks every good exchange must pass.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "tests/support/controller_binding.h"
#include "tests/support/request_frame.h"

namespace controller_test {

using test_support::hex;
using test_support::request_frame;

// Written wherever a call must leave a buffer alone: no reply produces it.
inline constexpr unsigned kUntouched = 0xA5A5A5A5;
inline constexpr unsigned char kUntouchedByte = 0xEE;

// A good exchange: the port opened and closed (where the binding sees it), nothing shown.
inline void expect_clean(const ControllerExchange& e) {
    EXPECT_TRUE(e.port == PortUse::OpenedAndClosed || e.port == PortUse::Unwatched)
        << "port use " << static_cast<int>(e.port);
    EXPECT_TRUE(e.messages.empty()) << e.messages.size() << " messages shown";
}

// A call refused before the port: nothing opened, nothing on the line.
inline void expect_refused_before_the_port(const ControllerExchange& e) {
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.port == PortUse::Untouched || e.port == PortUse::Unwatched)
        << "port use " << static_cast<int>(e.port);
    EXPECT_TRUE(e.requests.empty()) << hex(e.requests.front());
}

struct Counters {
    int result = -1;
    unsigned first = kUntouched;
    unsigned second = kUntouched;
    unsigned third = kUntouched;
};

// The counters as read through the library: its records, its fee total, its list size.
inline Counters counters(ControllerBinding& b) {
    Counters c;
    const ControllerExchange e = b.run([&](int port) {
        return b.calls.call<C::GetRcdTotalNum>(port, kAddress, &c.first, &c.second, &c.third);
    });
    c.result = e.result;
    EXPECT_EQ(c.result, 1);
    return c;
}

using Record = std::array<unsigned char, VENTRIX_RECORD_SIZE>;

inline Record record_at(ControllerBinding& b, int index) {
    Record r{};
    r.fill(kUntouchedByte);
    const ControllerExchange e = b.run(
        [&](int port) { return b.calls.call<C::GetRcdByIndex>(port, kAddress, index, r.data()); });
    EXPECT_EQ(e.result, 1);
    return r;
}

// 64 distinct list entries full of the bytes a careless line discipline eats: 00, XON, XOFF.
inline constexpr auto kListEntries = [] {
    std::array<unsigned char, 64 * VENTRIX_ENTRY_SIZE> e{};
    for (std::size_t i = 0; i < 64; ++i) {
        e[4 * i] = 0x00;
        e[4 * i + 1] = 0x11;
        e[4 * i + 2] = 0x13;
        e[4 * i + 3] = static_cast<unsigned char>(i);
    }
    return e;
}();

// The payload of a list of count of kListEntries: each entry behind its position from 1.
inline Bytes list_payload(std::size_t count) {
    Bytes p;
    for (std::size_t i = 0; i < count; ++i) {
        p.push_back(static_cast<std::uint8_t>(i + 1));
        p.insert(p.end(), kListEntries.begin() + static_cast<std::ptrdiff_t>(4 * i),
                 kListEntries.begin() + static_cast<std::ptrdiff_t>(4 * i + 4));
    }
    return p;
}

}  // namespace controller_test

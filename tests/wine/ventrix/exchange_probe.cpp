/*
 * Wraps one library call so that a test can judge it from both sides. run_exchange() empties the
 * handle events and notes the log position first, makes and times the call, then gathers the
 * frames logged since and the port events into an Exchange. port_use() reduces such events to one
 * verdict, adding test failures when the open asked for the wrong access. The handle events are
 * shared by the process, so calls must not overlap.
 */
#include "tests/wine/ventrix/exchange_probe.h"

#include <gtest/gtest.h>

namespace wine_test {

using controller_test::OnTheLine;
using controller_test::PortUse;

Exchange run_exchange(const SimLink& sim, const std::function<int(int port)>& call,
                      OnTheLine expected) {
    handle_events().clear();
    const std::size_t mark = sim.mark();
    const auto start = std::chrono::steady_clock::now();
    Exchange e;
    e.mark = mark;
    e.result = call(sim.port());
    e.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // A reply is awaited only after success; a failed call may never have had one, so only its
    // request is awaited.
    const bool reply = expected == OnTheLine::Exchange && e.result == 1;
    const std::vector<LogLine> lines = expected == OnTheLine::Nothing
                                           ? sim.since(mark)
                                           : sim.wait_for(mark, reply ? "rep" : "req", 1);
    e.requests = frames_of(lines, "req");
    e.replies = frames_of(lines, "rep");
    e.port_events = events_for("\\\\.\\COM");
    return e;
}

std::string device_name(int port) {
    return "\\\\.\\COM" + std::to_string(port);
}

PortUse port_use(const std::vector<HandleEvent>& events) {
    if (events.empty()) {
        return PortUse::Untouched;
    }
    const HandleEvent& open = events[0];
    if (open.kind != HandleEvent::Kind::Open) {
        return PortUse::Other;
    }
    // Wine lets a second opener in whatever the share mode; Windows refuses one because of it.
    EXPECT_EQ(open.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(open.share, 0U) << "the port must be opened for exclusive use";
    EXPECT_EQ(open.disposition, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(open.flags, 0U) << "synchronous I/O, no attributes";
    if (open.handle == INVALID_HANDLE_VALUE) {
        // Nothing may follow a failed open, not even a close of the invalid handle.
        return events.size() == 1 ? PortUse::FailedToOpen : PortUse::Other;
    }
    const bool closed = events.size() == 2 && events[1].kind == HandleEvent::Kind::Close &&
                        events[1].handle == open.handle;
    return closed ? PortUse::OpenedAndClosed : PortUse::Other;
}

}  // namespace wine_test

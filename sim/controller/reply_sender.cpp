#include "sim/controller/reply_sender.h"

#include <algorithm>
#include <array>

#include "netio/poll.h"
#include "sim/controller/wire_pace.h"

namespace sim {
namespace {

// How long a reply write may wait for room on the line before it is abandoned.
constexpr int kWriteWaitMs = 1000;

}  // namespace

std::chrono::system_clock::time_point ReplySender::first_byte_time(
    const Transmission& transmission, std::size_t request_size,
    std::chrono::steady_clock::time_point request_start) const {
    const auto now = std::chrono::steady_clock::now();
    auto due = now + transmission.chunks.front().delay;
    if (pace_) {
        const auto paced = reply_byte_due(request_start, request_size, 0);
        // The same sum send_paced makes for its first byte, so the stamp agrees with the schedule.
        // With a byte time of 1 ms and a first byte due at 20 ms, a pause ending at 30 gives 31,
        // and one ending at 5 leaves 20.
        due = transmission.chunks.front().delay.count() > 0
                  ? std::max(paced - kByteTime, due) + kByteTime
                  : paced;
    }
    return std::chrono::system_clock::now() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(due - now);
}

SendResult ReplySender::send(Line& line, const Transmission& transmission, std::size_t request_size,
                             std::chrono::steady_clock::time_point request_start) const {
    return pace_ ? send_paced(line, transmission, request_size, request_start)
                 : send_now(line, transmission);
}

SendResult ReplySender::send_runs(Line& line, const std::vector<TimedRun>& runs, bool paced,
                                  std::size_t request_size,
                                  std::chrono::steady_clock::time_point request_start,
                                  std::chrono::steady_clock::time_point origin) const {
    if (paced) {
        Transmission transmission;
        for (const TimedRun& run : runs) {
            transmission.chunks.push_back({std::chrono::milliseconds{0}, run.bytes});
        }
        return send_paced(line, transmission, request_size, request_start);
    }
    for (const TimedRun& run : runs) {
        if (!stop_.pause_until(origin + run.offset)) {
            return {};
        }
        if (SendResult r = write_all(line, run.bytes); !r.sent) {
            return r;
        }
    }
    return {true, {}};
}

SendResult ReplySender::send_now(Line& line, const Transmission& transmission) const {
    for (const Chunk& chunk : transmission.chunks) {
        if (!stop_.pause(chunk.delay)) {
            return {};
        }
        if (SendResult r = write_all(line, chunk.bytes); !r.sent) {
            return r;
        }
    }
    return {true, {}};
}

// Each byte leaves when it would have crossed the line, the first once the request itself
// would have arrived; a fault's pauses come on top.
SendResult ReplySender::send_paced(Line& line, const Transmission& transmission,
                                   std::size_t request_size,
                                   std::chrono::steady_clock::time_point request_start) const {
    // One byte time early, because the loop adds a byte time before each write.
    auto due = reply_byte_due(request_start, request_size, 0) - kByteTime;
    for (const Chunk& chunk : transmission.chunks) {
        if (chunk.delay.count() > 0) {
            if (!stop_.pause(chunk.delay)) {
                return {};
            }
            // After a pause that overran the schedule, later bytes are spaced from now; otherwise
            // the overdue ones would leave in a burst.
            due = std::max(due, std::chrono::steady_clock::now());
        }
        for (const std::uint8_t byte : chunk.bytes) {
            due += kByteTime;
            if (!stop_.pause_until(due)) {
                return {};
            }
            if (SendResult r = write_all(line, {byte}); !r.sent) {
                return r;
            }
        }
    }
    return {true, {}};
}

SendResult ReplySender::write_all(Line& line, const Bytes& logical) const {
    const Bytes bytes = line.on_wire(logical);
    std::size_t done = 0;
    while (done < bytes.size() && !stop_.raised()) {
        const netio::Socket fd = line.fd();
        const std::ptrdiff_t n = line.write_some(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (const int error = netio::last_error();
            n < 0 && !netio::would_block(error) && !netio::interrupted(error)) {
            return {false, "write failed: " + netio::error_text(error)};
        }
        // The stop descriptor is polled too, so a stop wakes the wait and the loop condition ends
        // it. The timeout starts again with each wait: it limits one stall, not the whole reply.
        std::array<netio::PollEntry, 2> fds{};
        fds[0].fd = fd;
        fds[0].events = POLLOUT;
        fds[1].fd = stop_.fd();
        fds[1].events = POLLIN;
        if (netio::poll(fds, kWriteWaitMs) == 0) {
            return {false, "reply abandoned: nobody reads the line"};
        }
    }
    return {done == bytes.size(), {}};
}

}  // namespace sim

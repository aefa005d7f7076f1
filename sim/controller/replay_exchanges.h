// A capture cut into exchanges for replay: each request the host sent, reassembled from the
// host's runs by the simulator's own request parser, and every run that came back after it and
// before the next request, each at its recorded offset. Pure.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/capture.h"
#include "sim/controller/bytes.h"

namespace sim {

// One run of reply bytes, due this long after the request's last byte arrived.
struct TimedRun {
    std::chrono::microseconds offset{0};
    Bytes bytes;
    bool operator==(const TimedRun&) const = default;
};

struct RecordedExchange {
    std::size_t index = 0;        // from 0, in the capture's order
    std::int64_t request_us = 0;  // when the request's last byte was seen
    Bytes request;                // the whole frame
    std::vector<TimedRun> reply;  // empty: nothing came back
};

// Every request of the capture with what followed it. Runs that came back before the first
// request answer nothing here and are left out. A trace stamps a read's bytes when the read
// ended: one that ended short ended at the time-out, after its bytes had come, so those bytes
// are due at once rather than at the time-out, where a host would miss them.
std::vector<RecordedExchange> exchanges_of(const capture::Capture& capture);

}  // namespace sim

// Pairs the responder's "last reply byte written" times with the host's "read returned" times
// and summarises the differences. Both lists hold one entry per exchange, in order, on the same
// clock; pure logic, shared by the native benchmarks and the timing program under Wine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchmarks {

struct Distribution {
    std::size_t count = 0;
    double median = 0.0;
    double p99 = 0.0;
    double max = 0.0;
    std::size_t above_target = 0;  // how many exceed the 2 ms a complete reply may take
};

inline constexpr double kReplyLatencyTargetUs = 2000.0;

inline Distribution summarize(std::vector<double> values) {
    Distribution d;
    d.count = values.size();
    if (values.empty()) {
        return d;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    d.median = values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
    d.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    d.max = values.back();
    d.above_target = static_cast<std::size_t>(
        values.end() - std::upper_bound(values.begin(), values.end(), kReplyLatencyTargetUs));
    return d;
}

// Latencies in microseconds: host[i] - replies[first_reply + i]. Empty when the responder did
// not send exactly one reply per host exchange (the pairing would be meaningless).
inline std::vector<double> pair_latencies_us(const std::vector<std::int64_t>& replies_ns,
                                             std::size_t first_reply,
                                             const std::vector<std::int64_t>& host_ns) {
    std::vector<double> out;
    if (replies_ns.size() != first_reply + host_ns.size()) {
        return out;
    }
    out.reserve(host_ns.size());
    for (std::size_t i = 0; i < host_ns.size(); ++i) {
        out.push_back(static_cast<double>(host_ns[i] - replies_ns[first_reply + i]) / 1000.0);
    }
    return out;
}

}  // namespace benchmarks

// Why a card reader call failed, in words a technician can act on, from the vendor calls the
// card reader library traced. Pure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// One traced vendor call: "vendor_authenticate(handle=257, key_set=0, sector=1) -> 2 (failed)".
struct VendorLine {
    std::string_view call;
    std::optional<long long> sector;
    std::optional<long long> block;
    long long status = 0;
    bool failed = false;
};

// The line in that form, or nothing.
std::optional<VendorLine> parse_vendor_line(std::string_view text);

// What the tool knows besides the trace.
struct ReaderFacts {
    // The simulated reader answers, so its statuses (sim/reader/simreader_control.h) are known;
    // the reader maker's own numbers are not, and are then only shown.
    bool simulated = false;
    // What the simulated reader wrote in the trace of its bench directory's failure, if it did:
    // "the bench directory '/x' does not exist (SIMREADER_DIR)".
    std::string bench_failure;
};

// "<cause> [status S from CALL]" for the last failed call of one exported call's lines, empty
// when none failed.
std::string reader_reason(std::span<const VendorLine> calls, const ReaderFacts& facts);

}  // namespace cli

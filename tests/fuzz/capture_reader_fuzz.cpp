// Fuzzing of the capture reader: whatever text arrives (a capture, a trace or neither), it must
// not crash or read past its input; a refusal names a line of the input and keeps no records; a
// capture it takes holds runs of 1 to 266 bytes in time order, writes out as text it reads back
// to the same text, and compares with itself as the same run call by call.
//
// Input: the file's text.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "capture/call_diff.h"
#include "capture/capture_text.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "capture_reader_fuzz: %s\n", what);
        std::abort();
    }
}

void check_taken(const capture::Capture& c) {
    std::int64_t last = 0;
    for (const capture::Record& r : c.records) {
        require(r.time_us >= last, "a time went back");
        last = r.time_us;
        if (r.kind == capture::RecordKind::Bytes) {
            require(!r.bytes.empty() && r.bytes.size() <= capture::kMaxRunBytes,
                    "a run outside its bounds");
        }
    }
    const std::string text = capture::format_capture(c);
    const capture::ReadOutcome again = capture::read_capture(text);
    require(again.ok(), "a capture written out is refused when read back");
    require(capture::format_capture(again.capture) == text, "a capture changed on its way back");
    const auto calls = capture::calls_of(c);
    require(capture::compare_calls(calls, calls, 0).empty(), "a run differs from itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const capture::ReadOutcome read = capture::read_capture(text);
    if (read.ok()) {
        check_taken(read.capture);
        return 0;
    }
    require(!read.refused.empty(), "a refusal without a reason");
    require(read.capture.records.empty(), "a refused input kept records");
    std::size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    require(read.line <= lines, "a refusal names a line past the input");
    return 0;
}

// One line of the bench directory's call log: a reader call a host made, in the order the
// calls reached the directory. Space-separated, one call a line:
//
//   2026-12-23T19:07:22.123Z 4242 read_block handle=257 block=4 status=0 data=00112233...
//
// time (UTC), process id, the call, its integer arguments, its status (the open call: the
// handle) and, where the call passes or delivers bytes other than keys, those bytes in hex.
// A card's serial number is in hex as the library's trace has it: "serial=0xA1B2C3D4".
// Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simbench {

struct CallRecord {
    std::string time;
    long long pid = 0;
    std::string call;
    std::vector<std::pair<std::string, long long>> args;
    long long status = 0;
    std::vector<std::uint8_t> data;
};

std::string format_call_line(const CallRecord& record);  // without the newline

// A line in that form, or nothing.
std::optional<CallRecord> parse_call_line(std::string_view line);

// The name of a reader call by its ordinal and the names of its integer arguments, or
// nothing for an ordinal the reader does not serve.
struct CallShape {
    int ordinal;
    std::string_view name;
    std::vector<std::string_view> args;
};
std::optional<CallShape> call_shape(int ordinal);

}  // namespace simbench

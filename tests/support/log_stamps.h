// The simulator's text log with each line's leading time checked and taken off, so that a test
// can compare what was logged; and the times themselves, for tests of pacing.
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct StampedLog {
    std::string text;                // the lines without their times
    std::vector<std::int64_t> ms;    // each line's time of day, in milliseconds
    bool every_line_stamped = true;  // false when a line lacks "YYYY-MM-DDTHH:MM:SS.mmm "
};

inline StampedLog unstamped(const std::string& log) {
    static const std::regex kStamp(R"(^\d{4}-\d\d-\d\dT(\d\d):(\d\d):(\d\d)\.(\d{3}) (.*)$)");
    StampedLog out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, kStamp)) {
            out.every_line_stamped = false;
            out.text += line + "\n";
            continue;
        }
        out.ms.push_back(((std::stoll(m[1]) * 60 + std::stoll(m[2])) * 60 + std::stoll(m[3])) *
                             1000 +
                         std::stoll(m[4]));
        out.text += m[5].str() + "\n";
    }
    return out;
}

}  // namespace test_support

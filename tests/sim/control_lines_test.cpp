#include "sim/controller/control_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/controller/frame_log.h"

namespace {

using sim::ControlLine;
using sim::ControlLines;

constexpr std::size_t kMax = ControlLines::kMaxLine;

// Feeds the pieces in turn, then ends the input; every line that came out, in order.
std::vector<ControlLine> split(const std::vector<std::string>& pieces) {
    ControlLines lines;
    std::vector<ControlLine> out;
    for (const std::string& piece : pieces) {
        for (ControlLine& line : lines.feed(piece)) {
            out.push_back(std::move(line));
        }
    }
    for (ControlLine& line : lines.end()) {
        out.push_back(std::move(line));
    }
    return out;
}

ControlLine text(std::string s) {
    return {false, std::move(s)};
}
const ControlLine kTooLong{true, {}};

TEST(ControlLines, SplitsAtNewlinesAndAtTheEndOfInput) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<ControlLine>>> cases = {
        {{"clear\nreset\n"}, {text("clear"), text("reset")}},
        {{"cle", "ar\nre", "set"}, {text("clear"), text("reset")}},  // the last one unended
        {{"\n\n"}, {text(""), text("")}},
        {{""}, {}},
        {{std::string(kMax, 'a') + "\n"}, {text(std::string(kMax, 'a'))}},
    };
    for (const auto& [pieces, expected] : cases) {
        EXPECT_EQ(split(pieces), expected) << pieces.front();
    }
}

// However the bytes arrive, a long line is one refusal and the line after it is intact.
TEST(ControlLines, RefusesALongLineWholeWhereverItIsCut) {
    const std::string long_line = "fault silence" + std::string(kMax, ' ');
    EXPECT_EQ(split({long_line + "\nclear\n"}),
              (std::vector<ControlLine>{kTooLong, text("clear")}));
    EXPECT_EQ(split({long_line.substr(0, 100), long_line.substr(100), long_line, "\nclear"}),
              (std::vector<ControlLine>{kTooLong, text("clear")}));
    EXPECT_EQ(split({std::string(kMax + 1, 'a')}), std::vector<ControlLine>{kTooLong});
}

// The end of one writer's input ends its line; the next writer starts afresh.
TEST(ControlLines, TwoWritersNeverRunTogether) {
    ControlLines lines;
    EXPECT_TRUE(lines.feed("records 3").empty());
    EXPECT_EQ(lines.end(), std::vector<ControlLine>{text("records 3")});
    EXPECT_TRUE(lines.feed(std::string(kMax + 1, 'x')).size() == 1);
    EXPECT_TRUE(lines.end().empty());
    EXPECT_EQ(lines.feed("clear\n"), std::vector<ControlLine>{text("clear")});
}

TEST(LogText, KeepsPrintableAsciiAndEscapesTheRest) {
    EXPECT_EQ(sim::escape_text("fault cut:5"), "fault cut:5");
    EXPECT_EQ(sim::escape_text(std::string("a\nb\r\0\x7F\xFF\\", 8)),
              "a\\x0Ab\\x0D\\x00\\x7F\\xFF\\x5C");
    EXPECT_EQ(sim::format_log_line({sim::Direction::Note, {}, "line\ninjected"}),
              "note line\\x0Ainjected");
}

}  // namespace

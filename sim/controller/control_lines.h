// Splits control input into lines. A line ends at a newline or at the end of a writer's input
// (so a last line without a newline still counts, and two writers' lines never run together).
// A line longer than kMaxLine bytes is refused as a whole, never split into pieces that might
// each look like a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ControlLine {
    bool too_long = false;  // refused; text is empty
    std::string text;
    bool operator==(const ControlLine&) const = default;
};

class ControlLines {
  public:
    static constexpr std::size_t kMaxLine = 4096;

    // The lines these bytes finish.
    std::vector<ControlLine> feed(std::string_view bytes);
    // The end of one writer's input: what is held is a line of its own.
    std::vector<ControlLine> end();

  private:
    void take(std::string_view piece, std::vector<ControlLine>& out);

    std::string held_;
    bool refusing_ = false;  // inside a line already refused, up to its end
};

}  // namespace sim

// The lines of a capture or a trace, numbered from 1, each checked for what every line must be:
// at most kMaxLineBytes long, ended by a newline (a last line without one is a cut file), and
// printable. Pure; only the readers use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace capture::text {

class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}

    enum class Next { Line, End, Refused };
    // The next line without its line end (LF or CR LF) in line, or why it is refused in why.
    Next next(std::string_view& line, std::string& why);
    std::size_t number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

}  // namespace capture::text

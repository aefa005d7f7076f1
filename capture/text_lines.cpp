#include "capture/text_lines.h"

#include "capture/capture.h"
#include "capture/text_fields.h"

namespace capture::text {

Lines::Next Lines::next(std::string_view& line, std::string& why) {
    if (at_ >= text_.size()) {
        return Next::End;
    }
    ++number_;
    // Look no further than a line may run, so that one endless line costs no more than a long
    // one.
    const std::string_view window = text_.substr(at_, kMaxLineBytes + 2);
    const std::size_t end = window.find('\n');
    if (end == std::string_view::npos) {
        why = window.size() > kMaxLineBytes + 1
                  ? join({"the line is longer than ", std::to_string(kMaxLineBytes), " bytes"})
                  : std::string("the line has no end: the file was cut");
        return Next::Refused;
    }
    line = window.substr(0, end);
    at_ += end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.size() > kMaxLineBytes) {
        why = join({"the line is longer than ", std::to_string(kMaxLineBytes), " bytes"});
        return Next::Refused;
    }
    if (!printable(line)) {
        why = "the line holds a control character";
        return Next::Refused;
    }
    return Next::Line;
}

}  // namespace capture::text

/*
 * Gathers bytes into lines across calls: feeding "ab\ncd" returns "ab" and holds "cd", and feeding
 * "e\n" then returns "cde". An overlong line is reported once, when it crosses the limit, and the
 * rest of it is skipped up to its end.
 */
#include "sim/controller/control_lines.h"

namespace sim {

void ControlLines::take(std::string_view piece, std::vector<ControlLine>& out) {
    if (refusing_) {
        return;
    }
    // With 4000 bytes held, a piece of 96 still fits and one of 97 is refused.
    if (held_.size() + piece.size() > kMaxLine) {
        held_.clear();
        refusing_ = true;
        out.push_back({true, {}});
        return;
    }
    held_.append(piece);
}

std::vector<ControlLine> ControlLines::feed(std::string_view bytes) {
    std::vector<ControlLine> out;
    for (std::size_t newline = bytes.find('\n'); newline != std::string_view::npos;
         newline = bytes.find('\n')) {
        take(bytes.substr(0, newline), out);
        if (!refusing_) {
            out.push_back({false, std::move(held_)});
        }
        held_.clear();
        refusing_ = false;
        bytes.remove_prefix(newline + 1);
    }
    take(bytes, out);
    return out;
}

std::vector<ControlLine> ControlLines::end() {
    std::vector<ControlLine> out;
    if (!refusing_ && !held_.empty()) {
        out.push_back({false, std::move(held_)});
    }
    held_.clear();
    refusing_ = false;
    return out;
}

}  // namespace sim

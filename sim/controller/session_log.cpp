#include "sim/controller/session_log.h"

#include <algorithm>

namespace sim {

SessionLog::~SessionLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void SessionLog::record(LogEntry entry) {
    if (entry.at == std::chrono::system_clock::time_point{}) {
        entry.at = std::chrono::system_clock::now();
    }
    if (on_entry_) {
        on_entry_(entry);
    }
    if (file_ != nullptr) {
        std::fprintf(file_, "%s\n", format_stamped_log_line(entry).c_str());
        std::fflush(file_);
    }
    if (entries_.size() == kCapacity) {
        entries_.pop_front();
    }
    entries_.push_back(std::move(entry));
}

Bytes SessionLog::last_frame(Direction direction) const {
    const auto it =
        std::find_if(entries_.rbegin(), entries_.rend(),
                     [direction](const LogEntry& e) { return e.direction == direction; });
    return it == entries_.rend() ? Bytes{} : it->bytes;
}

bool SessionLog::has_request(std::uint8_t command, std::size_t from) const {
    for (std::size_t i = from; i < entries_.size(); ++i) {
        const LogEntry& e = entries_[i];
        // The command code is byte 6 of a frame, so shorter entries are skipped before indexing.
        if (e.direction == Direction::Request && e.bytes.size() > 6 && e.bytes[6] == command) {
            return true;
        }
    }
    return false;
}

}  // namespace sim

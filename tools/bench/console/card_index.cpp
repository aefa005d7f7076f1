/*
 * Keeps a sorted set of the image names in one bench directory and a cache of their summaries.
 * refresh() applies the names the watch reports, or falls back to a full rescan, and moves the
 * generation number; cards() reads an image when its summary is not cached. cards() does not look
 * for changes itself, so a caller who wants current rows calls refresh() first.
 */
#include "tools/bench/console/card_index.h"

#include <algorithm>
#include <filesystem>

#include "tools/bench/console/dir_files.h"
#include "tools/bench/console/reader_json.h"

namespace fee_bench::console {
namespace {

namespace fs = std::filesystem;

// A regular file, not reached through a link, with a name that may name an image.
bool image_entry(const fs::path& path, const std::string& name) {
    std::error_code ec;
    return simbench::valid_image_name(name) &&
           fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

}  // namespace

CardIndex::CardIndex(const simbench::BenchDir& dir) : dir_(dir), watch_(dir.path()) {
    refresh();
}

std::uint64_t CardIndex::refresh() {
    std::lock_guard lock(mutex_);
    const std::optional<std::vector<std::string>> names = watch_.changes();
    if (!names) {
        if (watch_.watching()) {
            rescan();
            ++generation_;
        } else if (std::string seen = signature(); seen != signature_ || generation_ == 0) {
            // Empty text is also what signature_ starts with, so the generation_ == 0 test is what
            // lets the first look through then.
            signature_ = std::move(seen);
            rescan();
            ++generation_;
        }
        return generation_;
    }
    for (const std::string& name : *names) {
        update(name);
    }
    // A batch counts once: three names move 7 to 8, no names leave it at 7.
    generation_ += names->empty() ? 0 : 1;
    return generation_;
}

nlohmann::json CardIndex::cards(std::size_t max) {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (auto it = images_.begin(); it != images_.end() && list.size() < max; ++it) {
        auto summary = summaries_.find(*it);
        if (summary == summaries_.end()) {
            const std::optional<simbench::Blocks> blocks = dir_.read_card(*it);
            // An image without blocks gets a summary too, kept until its name is reported or a
            // rescan.
            summary =
                summaries_.emplace(*it, card_summary_json(*it, blocks ? &*blocks : nullptr)).first;
        }
        list.push_back(summary->second);
    }
    return list;
}

void CardIndex::rescan() {
    images_.clear();
    summaries_.clear();
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields no entries here, and the index ends
    // up empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (image_entry(entry.path(), name)) {
            images_.insert(name);
        }
    }
}

void CardIndex::update(const std::string& name) {
    summaries_.erase(name);
    if (image_entry(fs::path(dir_.path()) / name, name)) {
        images_.insert(name);
    } else {
        images_.erase(name);
    }
}

std::string CardIndex::signature() const {
    std::vector<std::string> lines = entry_lines(dir_.path());
    // Directory order is unspecified, so unsorted lines could differ with nothing changed.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    return text;
}

}  // namespace fee_bench::console

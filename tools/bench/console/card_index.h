// The card images of a bench directory as the console lists them, kept current by looking
// only at the entries the directory's watch names as changed: on a bench of many files a host's
// call (a line in the call log) costs one look at one name, not a scan of them all. Where the
// system does not name the entries (or lost count, or no watch could be set) the whole
// directory is read again, and without a watch it is compared with what it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/bench/bench_dir.h"
#include "tools/bench/console/dir_watch.h"

namespace fee_bench::console {

class CardIndex {
  public:
    explicit CardIndex(const simbench::BenchDir& dir);

    // Takes in what changed since the last look; returns a number that differs from the one
    // before whenever any entry of the directory (an image or one of the bench's own files) may
    // have changed.
    std::uint64_t refresh();
    // The summaries of the first max images by name.
    nlohmann::json cards(std::size_t max);

  private:
    void rescan();
    void update(const std::string& name);
    std::string signature() const;

    const simbench::BenchDir& dir_;
    std::mutex mutex_;  // guards everything below
    DirWatch watch_;
    std::set<std::string> images_;                     // every image's name, in order
    std::map<std::string, nlohmann::json> summaries_;  // those read, until they change
    std::string signature_;                            // without a watch: the entries seen
    std::uint64_t generation_ = 0;
};

}  // namespace fee_bench::console

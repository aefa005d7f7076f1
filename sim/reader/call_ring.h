// The reader's call log: the latest kCapacity calls, oldest first. A host that runs for days
// keeps a log of bounded size; a test that clears the log between steps sees every call.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/reader/simreader_control.h"

namespace simreader {

class CallRing {
  public:
    static constexpr std::size_t kCapacity = SIMREADER_LOG_CAPACITY;

    // A new entry, all zero, in place of the oldest once the ring is full. It stays valid
    // until the next push.
    simreader_call& push() {
        if (entries_.size() < kCapacity) {
            return entries_.emplace_back();
        }
        simreader_call& slot = entries_[first_];
        first_ = (first_ + 1) % kCapacity;
        slot = simreader_call{};
        return slot;
    }
    std::size_t size() const { return entries_.size(); }
    // index 0 is the oldest entry kept; index < size().
    const simreader_call& at(std::size_t index) const {
        return entries_[(first_ + index) % entries_.size()];
    }
    void clear() {
        entries_.clear();
        first_ = 0;
    }

  private:
    std::vector<simreader_call> entries_;
    std::size_t first_ = 0;  // the oldest entry, once the ring is full
};

}  // namespace simreader

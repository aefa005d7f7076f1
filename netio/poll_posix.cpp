/*
 * The system's poll already keeps the header's contract, empty set included.
 */
#include <poll.h>

#include "netio/poll.h"

namespace netio {

int poll(std::span<PollEntry> entries, int timeout_ms) {
    return ::poll(entries.data(), entries.size(), timeout_ms);
}

}  // namespace netio

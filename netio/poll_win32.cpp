#include <winsock2.h>

#include "netio/poll.h"

namespace netio {

int poll(std::span<PollEntry> entries, int timeout_ms) {
    // WSAPoll refuses an empty set, where poll simply waits.
    if (entries.empty()) {
        Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
        return 0;
    }
    return WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeout_ms);
}

}  // namespace netio

// The reader connection: one process-wide reader handle, opened at the start of every card
// operation and closed at its end. Calls into the library must not overlap.
#pragma once

#include <cstdint>

#include "reader/vendor_binding.h"

namespace tagwell {

enum class ReaderStatus : std::uint8_t {
    Ok,
    NoReader,      // the open call returned a negative handle
    NotAnswering,  // the information query failed
};

// What ReaderOpen found: its verdict, the handle the open call returned and the query's status.
struct ReaderResult {
    ReaderStatus status = ReaderStatus::Ok;
    std::int32_t handle = 0;
    VendorStatus probe = 0;

    bool ok() const { return status == ReaderStatus::Ok; }
};

// Closes whatever the stored handle names (a connection left open by a failed probe, or
// nothing), opens the reader, stores the new handle and probes the reader for its
// information. When the reader does not answer, shows the connection message and leaves the
// new connection, if any, open until the next ReaderOpen.
ReaderResult ReaderOpen();

// Closes the stored handle, which stays stored. Shows the not-initialised message first when
// the handle is 0 or negative, and the disconnect message when the close fails.
void ReaderClose();

// The stored handle: 0 when the library is loaded, afterwards what the last open returned.
// Tests put 0 back in it to start as a freshly loaded library does.
std::int32_t& reader_handle();

}  // namespace tagwell

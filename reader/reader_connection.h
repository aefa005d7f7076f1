// The reader connection: one process-wide reader handle, opened at the start of every card
// operation and closed at its end. Calls into the library must not overlap.
#pragma once

#include <cstdint>

namespace tagwell {

// Closes whatever the stored handle names (a connection left open by a failed probe, or
// nothing), opens the reader, stores the new handle and probes the reader for its
// information. Returns 1 when the reader answers; otherwise shows the connection message and
// returns 0, leaving the new connection, if any, open until the next ReaderOpen.
int ReaderOpen();

// Closes the stored handle, which stays stored. Shows the not-initialised message first when
// the handle is 0 or negative, and the disconnect message when the close fails.
void ReaderClose();

// The stored handle: 0 when the library is loaded, afterwards what the last open returned.
std::int32_t reader_handle();

// Puts a value in the stored handle; tests use it to start as a freshly loaded library does.
void set_reader_handle(std::int32_t handle);

}  // namespace tagwell

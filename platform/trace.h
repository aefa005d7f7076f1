// The opt-in trace of both libraries. An exported call puts a TraceCall on its stack; while it
// lives, current_trace() names it, and the code below the export writes its events there. The
// variable (VENTRIX_TRACE or TAGWELL_TRACE) is read once per exported call: unset or empty,
// the call runs exactly as without the trace (no file, no system call). Set, each event
// appends one line to the file it names (the value "debug" sends the lines to
// OutputDebugStringA on Windows, to standard error elsewhere). Only a regular file with a
// single name is written: a link, a FIFO or a device there is skipped, never waited on:
//
//   2026-12-23T19:10:00.123 4242 ventrix call Pelmora_GetRcdTotalNum(port=3, addr=1)
//
// A trace that cannot be written is dropped; it never changes a call's result or message.
#pragma once

#include <cstddef>

#include "platform/trace_text.h"

namespace platform {

enum class TraceLibrary { Ventrix, Tagwell };

// Ends the result line of a failed call: where a technician reads what the lines before mean.
inline constexpr const char* kFailedResultNote = " (failed: causes in docs/statuses.md)";

class TraceCall {
  public:
    explicit TraceCall(TraceLibrary library);
    ~TraceCall();
    TraceCall(const TraceCall&) = delete;
    TraceCall& operator=(const TraceCall&) = delete;

    // Appends "<time> <pid> <library> <event> <text>" as one line.
    void write(const char* event, const TraceText& text) const;

  private:
    static constexpr std::size_t kTargetSize = 1024;

    TraceLibrary library_;
    const TraceCall* previous_;
    bool on_ = false;
    char target_[kTargetSize] = {};  // the variable's value: a file, or "debug"
};

// The trace of the exported call in progress; nullptr when tracing is off.
const TraceCall* current_trace();

namespace trace_os {
// Copies the variable's value to out; false when it is unset, empty or does not fit.
bool read_variable(const char* name, char* out, std::size_t size);
// Local time "YYYY-MM-DDTHH:MM:SS.mmm", a space, the process id.
void add_stamp_and_pid(TraceText& line);
// One write of the whole line (newline included) to target; failures are ignored and the
// caller's error state (errno, GetLastError) is left as it was.
void append_line(const char* target, const TraceText& line);
}  // namespace trace_os

}  // namespace platform

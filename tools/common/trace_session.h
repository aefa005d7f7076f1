// The library's trace, turned on for this process so that a failed call can say why.
#pragma once

#include <string>

#include "tools/common/reader_reason.h"

namespace cli {

struct TraceNames {
    const char* variable;  // "VENTRIX_TRACE"
    const char* library;   // the library's word in the trace lines: "ventrix"
    // What else the tool knows when a reader call failed; may be null.
    ReaderFacts (*facts)() = nullptr;
};

class TraceSession {
  public:
    // Uses the file the variable already names (reading only this process's lines), or else
    // points it at a temporary file of its own, removed again at the end.
    explicit TraceSession(const TraceNames& names);
    ~TraceSession();
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

    // Why the call made since the last look failed, from what the trace gained since; empty
    // when it does not tell.
    std::string reason_since_last();
    // Passes over what the trace gained since the last look.
    void skip() { read_new(); }

  private:
    std::string read_new();

    TraceNames names_;
    std::string path_;
    bool owned_ = false;
    long offset_ = 0;
};

}  // namespace cli

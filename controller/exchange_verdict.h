// Why an exchange ended as it did, in the words a technician reads in the trace. The decision
// itself is check_reply's (frame.h); this only names it, with the byte counts that explain a
// reply that never came whole.
#pragma once

#include <cstdint>

#include "controller/frame.h"
#include "platform/trace_text.h"

namespace ventrix {

enum class ExchangeEnd : std::uint8_t {
    Ok,
    OpenFailed,    // the port did not open; error says why
    ReplyTooLong,  // the expected reply would not fit the reply buffer; nothing was sent
    WriteFailed,   // done of expected request bytes went out
    LineGone,      // the read failed after done of expected bytes
    NoAnswer,      // nothing arrived within the read time-out
    TimeOut,       // done of expected bytes arrived within it
    Rejected,      // the whole reply arrived and check says why it is refused
};

// The result of one exchange (or of one write-only send): how it ended, the reply check's
// verdict, and the counts and system error number that explain it.
struct ExchangeVerdict {
    ExchangeEnd end = ExchangeEnd::Ok;
    FrameVerdict check = FrameVerdict::Ok;
    std::uint32_t done = 0;
    std::uint32_t expected = 0;
    unsigned long error = 0;  // errno or GetLastError() of a port step that failed

    bool ok() const { return end == ExchangeEnd::Ok; }
};

// The verdict of a reply that was read: check decides, the count only explains. A short reply
// never passes the checks (the unfilled end marker position holds the fill value).
ExchangeVerdict judge_reply(FrameVerdict check, std::uint32_t received, std::uint32_t expected);

// "ok", "time-out after 3 of 22 bytes", "reply rejected: bad S check byte", ...
void describe(const ExchangeVerdict& verdict, platform::TraceText& out);

// Why a port did not open, as the system's error number tells it.
enum class OpenFailure : std::uint8_t { NoSuchPort, Held, AccessDenied, NotSerial, Other };

// "COM3 is held by another program (error 5)"; os_words is the system's own text, used for
// OpenFailure::Other.
void describe(OpenFailure failure, const char* com_name, const char* os_words, unsigned long error,
              platform::TraceText& out);

}  // namespace ventrix

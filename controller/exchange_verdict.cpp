#include "controller/exchange_verdict.h"

#include "controller/read_budget.h"

namespace ventrix {
namespace {

// Shared by the ends where partial progress explains the failure; it starts with a space because
// it continues a phrase.
void counts(const ExchangeVerdict& v, platform::TraceText& out) {
    out.add(" after ").number(v.done).add(" of ").number(v.expected).add(" bytes");
}

// The read budget as the shipped libraries word it ("2 s"); a budget of no whole seconds (the
// test core's) in milliseconds.
void budget(platform::TraceText& out) {
    const int ms = read_budget_ms();
    if (ms % 1000 == 0) {
        out.number(ms / 1000).add(" s");
    } else {
        out.number(ms).add(" ms");
    }
}

}  // namespace

ExchangeVerdict judge_reply(FrameVerdict check, std::uint32_t received, std::uint32_t expected) {
    // error is not listed and so keeps its default of 0: a reply that was read has no system error
    // to report.
    ExchangeVerdict v{ExchangeEnd::Ok, check, received, expected};
    if (check == FrameVerdict::Ok) {
        return v;
    }
    // Zero must be tested before the shorter-than-expected case, which it would also satisfy. For
    // 22 expected bytes, 0 received is NoAnswer, 3 is TimeOut, and 22 with a failed check is
    // Rejected.
    if (received == 0) {
        v.end = ExchangeEnd::NoAnswer;
    } else if (received < expected) {
        v.end = ExchangeEnd::TimeOut;
    } else {
        v.end = ExchangeEnd::Rejected;
    }
    return v;
}

void describe(const ExchangeVerdict& v, platform::TraceText& out) {
    switch (v.end) {
        case ExchangeEnd::Ok:
            out.add("ok");
            return;
        case ExchangeEnd::OpenFailed:
            out.add("the port did not open (error ").number(static_cast<long long>(v.error));
            out.add(")");
            return;
        case ExchangeEnd::ReplyTooLong:
            out.add("a reply of ").number(v.expected).add(" bytes does not fit the buffer");
            return;
        case ExchangeEnd::WriteFailed:
            out.add("write failed");
            counts(v, out);
            return;
        case ExchangeEnd::LineGone:
            out.add("the line is gone");
            counts(v, out);
            return;
        case ExchangeEnd::NoAnswer:
            out.add("the controller did not answer within ");
            budget(out);
            return;
        case ExchangeEnd::TimeOut:
            out.add("time-out");
            counts(v, out);
            return;
        case ExchangeEnd::Rejected:
            out.add("reply rejected: ").add(verdict_name(v.check));
            return;
    }
}

void describe(OpenFailure failure, const char* com_name, const char* os_words, unsigned long error,
              platform::TraceText& out) {
    // The port name comes first, so each case below supplies its own leading space or colon. The
    // error number is appended after the switch, whichever case was taken.
    out.add(com_name);
    switch (failure) {
        case OpenFailure::NoSuchPort:
            out.add(" does not exist");
            break;
        case OpenFailure::Held:
            out.add(" is held by another program");
            break;
        case OpenFailure::AccessDenied:
            out.add(": access denied");
            break;
        case OpenFailure::NotSerial:
            out.add(" is not a serial port");
            break;
        case OpenFailure::Other:
            out.add(" cannot be opened: ").add(os_words);
            break;
    }
    out.add(" (error ").number(static_cast<long long>(error)).add(")");
}

}  // namespace ventrix

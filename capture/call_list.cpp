/*
 * Rebuilds the host's calls from a time-ordered stream of bytes and notes, then judges each reply
 * as the host would. calls_of feeds the records one by one to a CallSplitter, whose state says
 * whether the last call still takes request bytes or reply bytes. done then fills in names and
 * verdicts, which need the complete request and reply. Captures from a trace are split by their
 * notes, others by frame length and the host's waiting time.
 */
#include "capture/call_list.h"

#include "controller/command_table.h"
#include "controller/frame.h"
#include "decoder/frame_decoder.h"

namespace capture {
namespace {

using ventrix::kFrameOverhead;
using ventrix::kPayloadOffset;

const ventrix::CommandRow* row_of(const std::vector<std::uint8_t>& request) {
    return request.size() > 6 ? ventrix::find_command(request[6]) : nullptr;
}

// The reply's whole length, as the host reads it; 0 when it reads none.
std::size_t reply_size(const std::vector<std::uint8_t>& request) {
    // An unknown command also gives 0, as does a request too short to hold its command byte.
    const ventrix::CommandRow* row = row_of(request);
    return row == nullptr || row->write_only ? 0 : row->reply_length + kFrameOverhead;
}

bool whole_request(const std::vector<std::uint8_t>& r) {
    return r.size() >= kPayloadOffset && r.size() >= r[7] + kFrameOverhead;
}

// Splits the records into calls.
class CallSplitter {
  public:
    explicit CallSplitter(bool from_trace) : from_trace_(from_trace) {}
    void take(const Record& r);
    std::vector<Call> done();

  private:
    void take_reply(const Record& r);
    void take_note(const Record& r);

    bool from_trace_;
    std::vector<Call> calls_;
    bool open_ = false;        // the last call still takes request bytes
    bool read_ended_ = false;  // a trace's read of the last call is over
    bool new_call_ = false;    // a trace's call line came: the next request is a new call
};

void CallSplitter::take(const Record& r) {
    if (r.kind == RecordKind::Note) {
        take_note(r);
        return;
    }
    if (r.direction == Direction::ToHost) {
        take_reply(r);
        return;
    }
    // A request may come in several pieces, which are joined until its length byte is satisfied.
    // The test of open_ must stay first: it is false while calls_ is empty, which keeps back()
    // from being reached.
    if (!open_ || new_call_ || whole_request(calls_.back().request)) {
        calls_.emplace_back();
        open_ = true;
        read_ended_ = false;
        new_call_ = false;
    }
    Call& call = calls_.back();
    call.request.insert(call.request.end(), r.bytes.begin(), r.bytes.end());
    // Overwritten by each piece, so the wait for the reply counts from the last one.
    call.request_us = r.time_us;
}

void CallSplitter::take_reply(const Record& r) {
    if (calls_.empty()) {
        return;  // bytes before the host asked for anything: noise
    }
    open_ = false;
    Call& call = calls_.back();
    const bool in_time =
        from_trace_ ? !read_ended_ : r.time_us - call.request_us <= decoder::kHostWaitUs;
    const std::size_t wanted = from_trace_ ? r.bytes.size() : reply_size(call.request);
    for (const std::uint8_t b : r.bytes) {
        // Once one byte is late, those after it are late too, so reply stays an unbroken run from
        // the first byte.
        if (in_time && call.reply.size() < wanted && call.late.empty()) {
            call.reply.push_back(b);
            call.reply_us = r.time_us;
        } else {
            call.late.push_back(b);
        }
    }
}

void CallSplitter::take_note(const Record& r) {
    const std::string& w = r.note.word;
    if (w == "call") {
        // Only a flag: the call is added when its request bytes come, so a note without bytes
        // leaves no empty call.
        new_call_ = true;
    } else if (w == "read-ended" && !calls_.empty()) {
        read_ended_ = true;
        open_ = false;
        // Replaces the time of the last reply byte, and gives a read that got no bytes a time as
        // well.
        calls_.back().reply_us = r.time_us;
    } else if (w == "verdict" && !calls_.empty()) {
        calls_.back().traced_verdict = r.note.text;
    } else if (w == "result" && !calls_.empty()) {
        calls_.back().result = r.note.text;
    }
}

std::vector<Call> CallSplitter::done() {
    for (Call& call : calls_) {
        const ventrix::CommandRow* row = row_of(call.request);
        call.command = row != nullptr ? row->name : "unknown";
        call.from_trace = from_trace_;
        call.verdict = host_verdict(call.request, call.reply);
        // A reply short of its length keeps the host reading until its budget is spent.
        const std::size_t size = reply_size(call.request);
        if (!from_trace_ && size > 0 && call.reply.size() < size) {
            call.reply_us = call.request_us + decoder::kHostWaitUs;
        }
    }
    // Moves the list out, so done is for one use, after the last record.
    return std::move(calls_);
}

}  // namespace

std::string host_verdict(const std::vector<std::uint8_t>& request,
                         const std::vector<std::uint8_t>& reply) {
    const std::size_t size = reply_size(request);
    if (size == 0) {
        return reply.empty() ? "no reply read" : "bytes back where no reply is read";
    }
    if (reply.empty()) {
        return "no reply";
    }
    if (reply.size() < size) {
        return "cut after " + std::to_string(reply.size()) + " of " + std::to_string(size) +
               " bytes";
    }
    // check_reply gets a bare pointer, so short replies must have been turned away above. A
    // nonzero size means a row was found, so request[6] exists.
    return ventrix::verdict_name(ventrix::check_reply(
        reply.data(), request[6], static_cast<std::uint8_t>(size - kFrameOverhead)));
}

std::vector<Call> calls_of(const Capture& capture) {
    CallSplitter splitter(capture.from_trace);
    for (const Record& r : capture.records) {
        splitter.take(r);
    }
    return splitter.done();
}

}  // namespace capture

#include "platform/trace.h"

namespace platform {
namespace {

// Exported calls never overlap (the libraries' rule), so one pointer serves the process; a
// call made from within another (a card search inside RFLoadKey) stacks on it.
const TraceCall* g_current = nullptr;

const char* variable_of(TraceLibrary library) {
    return library == TraceLibrary::Ventrix ? "VENTRIX_TRACE" : "TAGWELL_TRACE";
}

const char* name_of(TraceLibrary library) {
    return library == TraceLibrary::Ventrix ? "ventrix" : "tagwell";
}

}  // namespace

TraceCall::TraceCall(TraceLibrary library) : library_(library), previous_(g_current) {
    on_ = trace_os::read_variable(variable_of(library), target_, sizeof target_);
    g_current = on_ ? this : nullptr;
}

TraceCall::~TraceCall() {
    g_current = previous_;
}

void TraceCall::write(const char* event, const TraceText& text) const {
    if (!on_) {
        return;
    }
    TraceText line;
    trace_os::add_stamp_and_pid(line);
    line.add(" ")
        .add(name_of(library_))
        .add(" ")
        .add(event)
        .add(" ")
        .add(text.c_str(), text.size());
    trace_os::append_line(target_, line);
}

const TraceCall* current_trace() {
    return g_current;
}

}  // namespace platform

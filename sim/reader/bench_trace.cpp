/*
 * Appends one line to the library's trace, telling a bench directory that does not exist from one
 * that could not be locked or written, and returns without a trace when the variable gives no
 * target.
 */
#include "sim/reader/bench_trace.h"

#include "platform/trace.h"
#include "sim/bench/bench_files.h"

namespace simreader {

void trace_bench_failure(const std::string& dir) {
    char target[1024];
    if (!platform::trace_os::read_variable("TAGWELL_TRACE", target, sizeof target)) {
        return;
    }
    platform::TraceText line;
    platform::trace_os::add_stamp_and_pid(line);
    line.add(" simreader bench the bench directory '").add(dir.c_str(), dir.size());
    line.add(simbench::files::exists(dir) ? "' could not be locked or written (SIMREADER_DIR)"
                                          : "' does not exist (SIMREADER_DIR)");
    platform::trace_os::append_line(target, line);
}

}  // namespace simreader

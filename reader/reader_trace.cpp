#include "reader/reader_trace.h"

namespace tagwell {
namespace {

using platform::TraceText;

bool tracing() {
    return platform::current_trace() != nullptr;
}

// "name(handle=H" : the start every vendor line shares.
TraceText vendor_line(const char* name, std::int32_t handle) {
    TraceText text;
    text.add(name).add("(handle=").number(handle);
    return text;
}

// Closes the argument list and adds " -> S".
void add_status(TraceText& text, long long status) {
    text.add(") -> ").number(status);
}

// The same, " (failed)" when failed, and writes.
void finish(TraceText& text, long long status, bool failed) {
    add_status(text, status);
    if (failed) {
        text.add(" (failed)");
    }
    platform::current_trace()->write("vendor", text);
}

void finish(TraceText& text, VendorStatus status) {
    finish(text, status, status != 0);
}

// Returns the status of a vendor call just made and, when tracing, writes
// "name(handle=H<what args adds>) -> S".
template <typename Args>
VendorStatus traced_status(const char* name, std::int32_t handle, VendorStatus status, Args args) {
    if (tracing()) {
        TraceText text = vendor_line(name, handle);
        args(text);
        finish(text, status);
    }
    return status;
}

void no_args(TraceText& /*text*/) {}

}  // namespace

ExportTrace::ExportTrace(const char* name) : trace_(platform::TraceLibrary::Tagwell), name_(name) {
    if (tracing()) {
        TraceText text;
        trace_.write("call", text.add(name).add("()"));
    }
}

ExportTrace::ExportTrace(const char* name, const char* arg, int value)
    : trace_(platform::TraceLibrary::Tagwell), name_(name) {
    if (tracing()) {
        TraceText text;
        trace_.write("call", text.add(name).add("(").add(arg).add("=").number(value).add(")"));
    }
}

int ExportTrace::result(int value) const {
    if (tracing()) {
        TraceText text;
        text.add(name_).add(" -> ").number(value);
        if (value != 0) {
            text.add(platform::kFailedResultNote);
        }
        trace_.write("result", text);
    }
    return value;
}

namespace traced {

std::int32_t vendor_open_reader(std::int32_t port, std::int32_t baud) {
    const std::int32_t handle = ::vendor_open_reader(port, baud);
    if (tracing()) {
        TraceText text;
        text.add("vendor_open_reader(port=").number(port).add(", baud=").number(baud);
        finish(text, handle, handle < 0);  // a negative handle: no reader reached
    }
    return handle;
}

VendorStatus vendor_close_reader(std::int32_t handle) {
    return traced_status("vendor_close_reader", handle, ::vendor_close_reader(handle), no_args);
}

VendorStatus vendor_close_leftover(std::int32_t handle) {
    const VendorStatus status = ::vendor_close_reader(handle);
    if (tracing()) {
        // Mostly there is nothing to close (no connection yet, or one already closed): the
        // refusal is the normal case, not a fault.
        TraceText text = vendor_line("vendor_close_reader", handle);
        add_status(text, status);
        if (status != 0) {
            text.add(" (expected: no connection was left open)");
        }
        platform::current_trace()->write("vendor", text);
    }
    return status;
}

VendorStatus vendor_query_info(std::int32_t handle, std::uint8_t* info) {
    return traced_status("vendor_query_info", handle, ::vendor_query_info(handle, info), no_args);
}

VendorStatus vendor_prepare_search(std::int32_t handle, std::int32_t mode) {
    return traced_status("vendor_prepare_search", handle, ::vendor_prepare_search(handle, mode),
                         [&](TraceText& t) { t.add(", mode=").number(mode); });
}

VendorStatus vendor_request_card(std::int32_t handle, std::int32_t mode, std::uint32_t* card_type) {
    return traced_status("vendor_request_card", handle,
                         ::vendor_request_card(handle, mode, card_type),
                         [&](TraceText& t) { t.add(", mode=").number(mode); });
}

VendorStatus vendor_resolve_serial(std::int32_t handle, std::int32_t mode, std::uint32_t* serial) {
    return traced_status("vendor_resolve_serial", handle,
                         ::vendor_resolve_serial(handle, mode, serial),
                         [&](TraceText& t) { t.add(", mode=").number(mode); });
}

VendorStatus vendor_select_card(std::int32_t handle, std::uint32_t serial,
                                std::uint32_t* card_size) {
    return traced_status("vendor_select_card", handle,
                         ::vendor_select_card(handle, serial, card_size),
                         [&](TraceText& t) { t.add(", serial=").hex32(serial); });
}

VendorStatus vendor_store_key(std::int32_t handle, std::int32_t key_set, std::uint32_t sector,
                              const std::uint8_t* key) {
    // The key itself stays out of the trace.
    return traced_status(
        "vendor_store_key", handle, ::vendor_store_key(handle, key_set, sector, key),
        [&](TraceText& t) { t.add(", key_set=").number(key_set).add(", sector=").number(sector); });
}

VendorStatus vendor_authenticate(std::int32_t handle, std::int32_t key_set, std::uint32_t sector) {
    return traced_status(
        "vendor_authenticate", handle, ::vendor_authenticate(handle, key_set, sector),
        [&](TraceText& t) { t.add(", key_set=").number(key_set).add(", sector=").number(sector); });
}

VendorStatus vendor_read_block(std::int32_t handle, std::uint32_t block, std::uint8_t* data) {
    return traced_status("vendor_read_block", handle, ::vendor_read_block(handle, block, data),
                         [&](TraceText& t) { t.add(", block=").number(block); });
}

VendorStatus vendor_write_block(std::int32_t handle, std::uint32_t block,
                                const std::uint8_t* data) {
    return traced_status("vendor_write_block", handle, ::vendor_write_block(handle, block, data),
                         [&](TraceText& t) { t.add(", block=").number(block); });
}

}  // namespace traced
}  // namespace tagwell

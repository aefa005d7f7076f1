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

// Closes the argument list, adds " -> S" and " (failed)" unless failed is false, and writes.
void finish(TraceText& text, long long status, bool failed) {
    text.add(") -> ").number(status);
    if (failed) {
        text.add(" (failed)");
    }
    platform::current_trace()->write("vendor", text);
}

void finish(TraceText& text, VendorStatus status) {
    finish(text, status, status != 0);
}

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
        trace_.write("result", text.add(name_).add(" -> ").number(value));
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
    const VendorStatus status = ::vendor_close_reader(handle);
    if (tracing()) {
        TraceText text = vendor_line("vendor_close_reader", handle);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_query_info(std::int32_t handle, std::uint8_t* info) {
    const VendorStatus status = ::vendor_query_info(handle, info);
    if (tracing()) {
        TraceText text = vendor_line("vendor_query_info", handle);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_prepare_search(std::int32_t handle, std::int32_t mode) {
    const VendorStatus status = ::vendor_prepare_search(handle, mode);
    if (tracing()) {
        TraceText text = vendor_line("vendor_prepare_search", handle);
        text.add(", mode=").number(mode);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_request_card(std::int32_t handle, std::int32_t mode, std::uint32_t* card_type) {
    const VendorStatus status = ::vendor_request_card(handle, mode, card_type);
    if (tracing()) {
        TraceText text = vendor_line("vendor_request_card", handle);
        text.add(", mode=").number(mode);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_resolve_serial(std::int32_t handle, std::int32_t mode, std::uint32_t* serial) {
    const VendorStatus status = ::vendor_resolve_serial(handle, mode, serial);
    if (tracing()) {
        TraceText text = vendor_line("vendor_resolve_serial", handle);
        text.add(", mode=").number(mode);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_select_card(std::int32_t handle, std::uint32_t serial,
                                std::uint32_t* card_size) {
    const VendorStatus status = ::vendor_select_card(handle, serial, card_size);
    if (tracing()) {
        TraceText text = vendor_line("vendor_select_card", handle);
        text.add(", serial=").hex32(serial);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_store_key(std::int32_t handle, std::int32_t key_set, std::uint32_t sector,
                              const std::uint8_t* key) {
    const VendorStatus status = ::vendor_store_key(handle, key_set, sector, key);
    if (tracing()) {
        TraceText text = vendor_line("vendor_store_key", handle);
        text.add(", key_set=").number(key_set).add(", sector=").number(sector);
        finish(text, status);  // the key itself stays out of the trace
    }
    return status;
}

VendorStatus vendor_authenticate(std::int32_t handle, std::int32_t key_set, std::uint32_t sector) {
    const VendorStatus status = ::vendor_authenticate(handle, key_set, sector);
    if (tracing()) {
        TraceText text = vendor_line("vendor_authenticate", handle);
        text.add(", key_set=").number(key_set).add(", sector=").number(sector);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_read_block(std::int32_t handle, std::uint32_t block, std::uint8_t* data) {
    const VendorStatus status = ::vendor_read_block(handle, block, data);
    if (tracing()) {
        TraceText text = vendor_line("vendor_read_block", handle);
        text.add(", block=").number(block);
        finish(text, status);
    }
    return status;
}

VendorStatus vendor_write_block(std::int32_t handle, std::uint32_t block,
                                const std::uint8_t* data) {
    const VendorStatus status = ::vendor_write_block(handle, block, data);
    if (tracing()) {
        TraceText text = vendor_line("vendor_write_block", handle);
        text.add(", block=").number(block);
        finish(text, status);
    }
    return status;
}

}  // namespace traced
}  // namespace tagwell

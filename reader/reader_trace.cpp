#include "reader/reader_trace.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "reader/vendor_calls.h"

namespace tagwell {
namespace {

using platform::TraceText;

bool tracing() {
    return platform::current_trace() != nullptr;
}

// An argument as the trace shows it: in decimal, or as eight hex digits (a card serial).
struct Shown {
    long long value;
    bool hex = false;
};

// The call's row in the vendor call table; a name not in it does not compile.
consteval const VendorCall& row(std::string_view name) {
    return *vendor_call(vendor_ordinal(name));
}

// One 32-bit value an argument: the bytes a row gives, by which both .def files decorate the
// call's name on 32-bit Windows, are those of its declaration in reader/vendor_binding.h.
template <typename R, typename... A>
consteval bool row_fits(std::string_view name, R(VENDOR_CALL* /*call*/)(A...)) {
    return row(name).stack_bytes == static_cast<int>(4 * sizeof...(A));
}
static_assert(row_fits("open_reader", &::vendor_open_reader));
static_assert(row_fits("close_reader", &::vendor_close_reader));
static_assert(row_fits("request_card", &::vendor_request_card));
static_assert(row_fits("select_card", &::vendor_select_card));
static_assert(row_fits("resolve_serial", &::vendor_resolve_serial));
static_assert(row_fits("store_key", &::vendor_store_key));
static_assert(row_fits("authenticate", &::vendor_authenticate));
static_assert(row_fits("read_block", &::vendor_read_block));
static_assert(row_fits("write_block", &::vendor_write_block));
static_assert(row_fits("query_info", &::vendor_query_info));
static_assert(row_fits("prepare_search", &::vendor_prepare_search));

// "vendor_<name>(<argument>=<value>, ...) -> S": the name and the argument names from the
// call's row, the values in the row's order.
TraceText call_line(const VendorCall& call, std::initializer_list<Shown> values, long long status) {
    TraceText text;
    text.add("vendor_").add(call.name.data(), call.name.size()).add("(");
    std::size_t i = 0;
    for (const Shown& shown : values) {
        const std::string_view arg = i < call.args.size() ? call.args[i] : "?";
        text.add(i > 0 ? ", " : "").add(arg.data(), arg.size()).add("=");
        if (shown.hex) {
            text.hex32(static_cast<std::uint32_t>(shown.value));
        } else {
            text.number(shown.value);
        }
        ++i;
    }
    text.add(") -> ").number(status);
    return text;
}

// The call's line, with " (failed)" when failed.
void trace_call(const VendorCall& call, std::initializer_list<Shown> values, long long status,
                bool failed) {
    TraceText text = call_line(call, values, status);
    if (failed) {
        text.add(" (failed)");
    }
    platform::current_trace()->write("vendor", text);
}

// Returns the status of a vendor call just made and, when tracing, writes its line.
VendorStatus traced_status(const VendorCall& call, std::initializer_list<Shown> values,
                           VendorStatus status) {
    if (tracing()) {
        trace_call(call, values, status, status != 0);
    }
    return status;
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
        // A negative handle: no reader reached.
        trace_call(row("open_reader"), {{port}, {baud}}, handle, handle < 0);
    }
    return handle;
}

VendorStatus vendor_close_reader(std::int32_t handle) {
    return traced_status(row("close_reader"), {{handle}}, ::vendor_close_reader(handle));
}

VendorStatus vendor_close_leftover(std::int32_t handle) {
    const VendorStatus status = ::vendor_close_reader(handle);
    if (tracing()) {
        // Mostly there is nothing to close (no connection yet, or one already closed): the
        // refusal is the normal case, not a fault.
        TraceText text = call_line(row("close_reader"), {{handle}}, status);
        if (status != 0) {
            text.add(" (expected: no connection was left open)");
        }
        platform::current_trace()->write("vendor", text);
    }
    return status;
}

VendorStatus vendor_query_info(std::int32_t handle, std::uint8_t* info) {
    return traced_status(row("query_info"), {{handle}}, ::vendor_query_info(handle, info));
}

VendorStatus vendor_prepare_search(std::int32_t handle, std::int32_t mode) {
    return traced_status(row("prepare_search"), {{handle}, {mode}},
                         ::vendor_prepare_search(handle, mode));
}

VendorStatus vendor_request_card(std::int32_t handle, std::int32_t mode, std::uint32_t* card_type) {
    return traced_status(row("request_card"), {{handle}, {mode}},
                         ::vendor_request_card(handle, mode, card_type));
}

VendorStatus vendor_resolve_serial(std::int32_t handle, std::int32_t mode, std::uint32_t* serial) {
    return traced_status(row("resolve_serial"), {{handle}, {mode}},
                         ::vendor_resolve_serial(handle, mode, serial));
}

VendorStatus vendor_select_card(std::int32_t handle, std::uint32_t serial,
                                std::uint32_t* card_size) {
    return traced_status(row("select_card"), {{handle}, {serial, true}},
                         ::vendor_select_card(handle, serial, card_size));
}

VendorStatus vendor_store_key(std::int32_t handle, std::int32_t key_set, std::uint32_t sector,
                              const std::uint8_t* key) {
    // The key itself stays out of the trace.
    return traced_status(row("store_key"), {{handle}, {key_set}, {sector}},
                         ::vendor_store_key(handle, key_set, sector, key));
}

VendorStatus vendor_authenticate(std::int32_t handle, std::int32_t key_set, std::uint32_t sector) {
    return traced_status(row("authenticate"), {{handle}, {key_set}, {sector}},
                         ::vendor_authenticate(handle, key_set, sector));
}

VendorStatus vendor_read_block(std::int32_t handle, std::uint32_t block, std::uint8_t* data) {
    return traced_status(row("read_block"), {{handle}, {block}},
                         ::vendor_read_block(handle, block, data));
}

VendorStatus vendor_write_block(std::int32_t handle, std::uint32_t block,
                                const std::uint8_t* data) {
    return traced_status(row("write_block"), {{handle}, {block}},
                         ::vendor_write_block(handle, block, data));
}

}  // namespace traced
}  // namespace tagwell

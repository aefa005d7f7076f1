// The reader maker's library as this tree knows it: for each call its ordinal, our name for it,
// the short name the tools print, the bytes of its __stdcall arguments on 32-bit Windows and
// the names of its integer arguments. This is the one list: the import .def of the card reader
// library and the export .def of the simulated reader are written from these rows at configure
// time (cmake/vendor_calls.cmake reads them, so keep one row to a line), and the simulated
// reader and the tools take ordinals and names from here. The signatures are in
// reader/vendor_binding.h.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tagwell {

struct VendorCall {
    int ordinal;
    std::string_view name;   // vendor_<name> in reader/vendor_binding.h
    std::string_view label;  // as the tools print it
    int stack_bytes;
    std::array<std::string_view, 3> args;  // empty names end the list
};

inline constexpr std::array<VendorCall, 11> kVendorCalls{{
    {3, "open_reader", "open", 8, {"port", "baud", {}}},
    {4, "close_reader", "close", 4, {"handle", {}, {}}},
    {6, "request_card", "request", 12, {"handle", "mode", {}}},
    {7, "select_card", "select", 12, {"handle", "serial", {}}},
    {8, "resolve_serial", "serial", 12, {"handle", "mode", {}}},
    {9, "store_key", "store-key", 16, {"handle", "key_set", "sector"}},
    {11, "authenticate", "authenticate", 12, {"handle", "key_set", "sector"}},
    {17, "read_block", "read", 12, {"handle", "block", {}}},
    {19, "write_block", "write", 12, {"handle", "block", {}}},
    {28, "query_info", "information", 8, {"handle", {}, {}}},
    {29, "prepare_search", "prepare", 8, {"handle", "mode", {}}},
}};

// The row for ordinal, or nothing for an ordinal the library does not import.
constexpr const VendorCall* vendor_call(int ordinal) {
    for (const VendorCall& call : kVendorCalls) {
        if (call.ordinal == ordinal) {
            return &call;
        }
    }
    return nullptr;
}

// The ordinal of the call named name; a name not in the table does not compile (at() cannot
// be evaluated past the end).
consteval int vendor_ordinal(std::string_view name) {
    std::size_t i = 0;
    while (i < kVendorCalls.size() && kVendorCalls[i].name != name) {
        ++i;
    }
    return kVendorCalls.at(i).ordinal;
}

}  // namespace tagwell

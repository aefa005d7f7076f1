// The reader maker's library as this tree knows it: for each call its ordinal, our name for it,
// the short name the tools print, the bytes of its __stdcall arguments on 32-bit Windows and
// the names of its integer arguments. The rows come from one data file, reader/vendor_calls.txt,
// from which the configure step also writes the import .def of the card reader library and the
// export .def of the simulated reader; the simulated reader and the tools take ordinals and
// names from here. The signatures are in reader/vendor_binding.h.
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

// One row a line of reader/vendor_calls.txt, written out by the configure step.
inline constexpr auto kVendorCalls = std::to_array<VendorCall>({
#include "reader/vendor_call_rows.inc"
});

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

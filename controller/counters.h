// The controller's three counters, read from the counters reply by the numbers its row in the
// command table names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controller/command_table.h"

namespace ventrix {

struct Counters {
    unsigned int first;  // at most 65535
    unsigned int second;
    unsigned int third;
};

inline constexpr const ReplySlice& kCountersSlice = command_row(CommandId::GetRcdTotalNum).out;

// One counter from the bytes handed over, which start at the slice's offset in the reply.
inline unsigned int counter(std::size_t i, const std::uint8_t* slice) {
    PayloadField in_slice = (*kCountersSlice.numbers)[i];
    in_slice.offset = static_cast<std::uint8_t>(in_slice.offset - kCountersSlice.offset);
    return field_number(in_slice, slice);
}

// slice holds the kCountersSlice.length reply bytes the counters row hands over.
inline Counters decode_counters(const std::uint8_t* slice) {
    return {counter(0, slice), counter(1, slice), counter(2, slice)};
}

}  // namespace ventrix

/*
 * Every appender feeds its characters through put(), the one place that checks for room and
 * advances the size, so an overlong line is cut off at its end; returning *this lets calls chain.
 */
#include "platform/trace_text.h"

#include <cstring>

namespace platform {
namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

void TraceText::put(char c) {
    // At most 1022 characters are stored, so the terminator lands at index 1022 at the latest and
    // append_line still has room for its newline.
    if (size_ < kCapacity) {
        data_[size_++] = c;
        data_[size_] = '\0';
    }
}

TraceText& TraceText::add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        put(text[i]);
    }
    return *this;
}

TraceText& TraceText::add(const char* text) {
    return add(text, std::strlen(text));
}

TraceText& TraceText::number(long long value) {
    // Digits come out lowest first; the magnitude is taken unsigned so the most negative value
    // needs no special case.
    char digits[24];
    int n = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // Runs at least once, so 0 gives "0" and not an empty string.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        put('-');
    }
    while (n > 0) {
        put(digits[--n]);
    }
    return *this;
}

TraceText& TraceText::padded(unsigned value, int width) {
    char digits[12];
    width = width < 1 ? 1 : (width > 12 ? 12 : width);
    // Fills from the right and drops higher digits that don't fit: 7 at width 3 gives "007", 1234
    // at width 2 gives "34".
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return add(digits, static_cast<std::size_t>(width));
}

TraceText& TraceText::hex(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            put(' ');
        }
        put(kHexDigits[bytes[i] >> 4]);
        put(kHexDigits[bytes[i] & 0x0F]);
    }
    return *this;
}

TraceText& TraceText::hex32(std::uint32_t value) {
    add("0x");
    // Highest nibble first, keeping leading zeros: 31 gives "0x0000001F".
    for (int shift = 28; shift >= 0; shift -= 4) {
        put(kHexDigits[(value >> shift) & 0x0F]);
    }
    return *this;
}

}  // namespace platform

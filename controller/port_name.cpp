#include <charconv>
#include <cstring>

#include "controller/com_port.h"

namespace ventrix {

bool format_port_name(int port, char (&name)[kPortNameSize]) {
    // The number's text is made in its own 10-byte buffer, then placed behind "COM".
    char digits[kPortNameSize] = {};
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, port);
    const std::size_t length = static_cast<std::size_t>(end - digits);
    if (ec != std::errc{} || 3 + length + 1 > sizeof name) {
        return false;
    }
    std::memcpy(name, "COM", 3);
    std::memcpy(name + 3, digits, length);
    name[3 + length] = '\0';
    return true;
}

}  // namespace ventrix

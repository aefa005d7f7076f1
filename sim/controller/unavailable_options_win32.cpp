/*
 * Looks an option up in a fixed table of those refused on Windows and gives the reason.
 */
#include <array>

#include "sim/controller/unavailable_options.h"

namespace sim {
namespace {

// Both views point at string literals, which live as long as the program.
struct Unavailable {
    std::string_view option;
    std::string_view why;
};

constexpr std::array kUnavailable{
    Unavailable{"--pty", "there are no pseudo-terminals on Windows: listen on TCP instead"},
    Unavailable{"--device",
                "serving a serial device is not available on Windows: listen on TCP instead"},
    Unavailable{"--link", "there is no slave device to link to on Windows"},
    Unavailable{"--control", "control FIFOs are not available on Windows"},
    Unavailable{"--state", "a state file is not kept on Windows"},
};

}  // namespace

std::optional<std::string> option_unavailable(std::string_view option) {
    for (const Unavailable& u : kUnavailable) {
        // The whole name must match: "--state=x" finds no entry and counts as available.
        if (u.option == option) {
            return std::string(option) + ": " + std::string(u.why);
        }
    }
    return std::nullopt;
}

}  // namespace sim

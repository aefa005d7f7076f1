/*
 * Sorts errno values from a failed open into the few kinds of OpenFailure.
 */
#include <cerrno>

#include "controller/open_failure.h"

namespace ventrix {

OpenFailure classify_open_error(unsigned long error) {
    switch (static_cast<int>(error)) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return OpenFailure::NoSuchPort;
        case EWOULDBLOCK:  // a non-blocking flock that another process holds
        case EBUSY:
            return OpenFailure::Held;
        case EACCES:
        case EPERM:
            return OpenFailure::AccessDenied;
        // Terminal calls give ENOTTY on a file that is no terminal: the path exists but is not a
        // serial line.
        case ENOTTY:
            return OpenFailure::NotSerial;
        default:
            return OpenFailure::Other;
    }
}

}  // namespace ventrix

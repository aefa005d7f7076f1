#include <windows.h>

#include "controller/open_failure.h"

namespace ventrix {

OpenFailure classify_open_error(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenFailure::NoSuchPort;
        case ERROR_ACCESS_DENIED:  // what a COM port another program holds answers
        case ERROR_SHARING_VIOLATION:
            return OpenFailure::Held;
        default:
            return OpenFailure::Other;
    }
}

}  // namespace ventrix

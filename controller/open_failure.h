// Why a port would not open, from the operating system's error number: errno on POSIX,
// GetLastError() on Windows. One definition for each platform (open_failure_posix.cpp,
// open_failure_win32.cpp), chosen by the build; pure, so each is tested on its own target.
#pragma once

#include "controller/exchange_verdict.h"

namespace ventrix {

OpenFailure classify_open_error(unsigned long error);

}  // namespace ventrix

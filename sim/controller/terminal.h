// The descriptor calls the simulator's lines share.
#pragma once

#include <cstdint>
#include <span>

#include "sim/controller/line.h"

namespace sim {

// Throws std::system_error for errno, naming what failed.
[[noreturn]] void throw_errno(const char* what);
void set_nonblocking(int fd);
// The controller line's settings, kept whoever opens the terminal; see terminal.cpp.
void make_raw(int fd);
// One read of what has arrived on a non-blocking descriptor.
LineRead read_available(int fd, std::span<std::uint8_t> buffer);

}  // namespace sim

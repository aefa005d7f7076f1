// The controller line in termios terms, for every program that opens one on POSIX (the
// library's port and the line monitor): 9600 baud, 8 data bits, no parity, 1 stop bit, raw, no
// flow control, no hang-up on close, and reads that return what has arrived.
#pragma once

#include <termios.h>

namespace ventrix {

inline void set_controller_line(termios& tio) {
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNBRK | PARMRK);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

}  // namespace ventrix

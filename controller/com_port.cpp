// The port seam's one choice of backend: an open sends the port over TCP when VENTRIX_PORTS
// maps it, or to the serial device; the rest of the call stays with the backend the open
// chose.
#include "controller/com_port.h"

#include "controller/net/net_port.h"
#include "controller/serial_port.h"

namespace ventrix {

PortResult ComOpen(int port) {
    if (PortResult mapped; net::open_if_mapped(port, mapped)) {
        return mapped;
    }
    return serial::open(port);
}

PortResult ComWrite(const std::uint8_t* data, std::uint32_t count) {
    return net::in_use() ? net::write(data, count) : serial::write(data, count);
}

PortResult ComRead(std::uint8_t* data, std::uint32_t count) {
    return net::in_use() ? net::read(data, count) : serial::read(data, count);
}

void ComClose() {
    if (net::in_use()) {
        net::close();
        return;
    }
    serial::close();
}

}  // namespace ventrix

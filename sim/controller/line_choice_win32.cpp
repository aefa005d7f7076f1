#include <stdexcept>

#include "sim/controller/line_choice.h"
#include "sim/controller/tcp_line.h"

namespace sim {

// Windows has no pseudo-terminals here, and the serial devices stay the host's: the controller
// is served on TCP, where a host reaches it through its port map.
std::unique_ptr<Line> open_line(const ServeOptions& options) {
    if (options.listen.empty()) {
        throw std::invalid_argument(
            options.device.empty()
                ? "a pseudo-terminal is not available on Windows: listen on TCP instead"
                : "serving a serial device is not available on Windows: listen on TCP instead");
    }
    return std::make_unique<TcpLine>(listen_endpoint(options.listen), options.idle_close);
}

// Control lines come from a FIFO or an inherited descriptor, which this system lacks.
std::unique_ptr<ControlSource> open_control(const ServeOptions& options) {
    if (options.control_fd >= 0 || !options.control_path.empty()) {
        throw std::invalid_argument("control lines are not available on Windows");
    }
    return nullptr;
}

}  // namespace sim

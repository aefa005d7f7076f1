/*
 * Turns a controller's options into the line it is served on, where a listen address wins over a
 * device and a pseudo-terminal is what remains when both are empty, and into its control input.
 */
#include <stdexcept>

#include "sim/controller/control_input.h"
#include "sim/controller/device_line.h"
#include "sim/controller/line_choice.h"
#include "sim/controller/pty_line.h"
#include "sim/controller/tcp_line.h"

namespace sim {

std::unique_ptr<Line> open_line(const ServeOptions& options) {
    if (!options.listen.empty()) {
        return std::make_unique<TcpLine>(listen_endpoint(options.listen), options.idle_close);
    }
    if (options.device.empty()) {
        return std::make_unique<PtyLine>();
    }
    return std::make_unique<DeviceLine>(options.device);
}

std::unique_ptr<ControlSource> open_control(const ServeOptions& options) {
    return std::make_unique<ControlInput>(options.control_fd, options.control_path);
}

}  // namespace sim

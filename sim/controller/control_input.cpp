/*
 * Reads whatever bytes are waiting on a descriptor or FIFO and passes them through the line
 * splitter to the caller. Each drain runs until the input is empty or a writer's input ends. An
 * unfinished line stays in lines_ for the next drain.
 */
#include "sim/controller/control_input.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "sim/controller/terminal.h"

namespace sim {

ControlInput::ControlInput(int fd, const std::string& fifo_path) : fd_(fd) {
    if (!fifo_path.empty()) {
        fifo_.emplace(fifo_path);
    }
    if (fd_ >= 0) {
        // A blocking descriptor would hold up drain once the waiting bytes are used up.
        set_nonblocking(fd_);
    }
}

void ControlInput::drain(const std::function<void(const ControlLine&)>& take,
                         const std::function<void(std::string)>& note) {
    const auto take_all = [&take](const std::vector<ControlLine>& lines) {
        for (const ControlLine& line : lines) {
            take(line);
        }
    };
    std::array<char, 512> buffer{};
    while (fd() >= 0) {
        const ssize_t n = read(fd(), buffer.data(), buffer.size());
        if (n > 0) {
            take_all(lines_.feed({buffer.data(), static_cast<std::size_t>(n)}));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        // The writer closed its end: its last line ends here.
        take_all(lines_.end());
        if (fifo_) {
            if (!fifo_->reopen()) {
                note("control: " + fifo_->path() + " is no longer our FIFO; not read any more");
                fifo_.reset();
            }
            // Looping here would not end: with no writer, the fresh reader reports end of input at
            // once.
            return;
        }
        fd_ = -1;  // no writer left and none to come
    }
}

}  // namespace sim

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <span>

#include "capture/capture_file.h"
#include "capture/capture_recorder.h"
#include "decoder/frame_json.h"
#include "decoder/frame_text.h"
#include "netio/poll.h"
#include "tools/ventrix/monitor.h"
#include "tools/ventrix/monitor_line.h"
#include "tools/ventrix/monitor_stop.h"
#include "tools/ventrix/noise_joiner.h"

namespace ventrix_cli {
namespace {

using decoder::FrameDirection;

// A frame still arriving after this long will not be completed: the host's whole read takes
// at most 2 s.
constexpr std::int64_t kQuietUs = 2'000'000;
// Noise ends when no byte has followed it for this long (about 20 bytes' time at 9600 baud).
constexpr std::int64_t kNoiseQuietUs = 20'000;
constexpr int kPollMs = 100;

class Printer {
  public:
    Printer(std::FILE* log, bool json, capture::CaptureRecorder* recorder)
        : log_(log), json_(json), recorder_(recorder) {}
    // Prints what the decoder found at now_us, noise joined (held back until it ends); the
    // capture notes it as it came.
    void print(std::vector<decoder::DecodedFrame> frames, std::int64_t now_us) {
        if (recorder_ != nullptr) {
            recorder_->on_frames(frames, now_us);
        }
        write(noise_.pass(std::move(frames)));
    }
    // Prints the noise held once the line has been quiet after it; all of it at the end.
    void print_quiet_noise(std::int64_t now_us) {
        if (const auto since = noise_.held_since(); since && now_us - *since >= kNoiseQuietUs) {
            write(noise_.flush());
        }
    }
    void print_all(std::vector<decoder::DecodedFrame> frames, std::int64_t now_us) {
        print(std::move(frames), now_us);
        write(noise_.flush());
    }

  private:
    void write(const std::vector<decoder::DecodedFrame>& frames) const {
        for (const decoder::DecodedFrame& f : frames) {
            const std::string line =
                (json_ ? decoder::format_frame_json(f) : decoder::format_frame_line(f)) + "\n";
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            if (log_ != nullptr) {
                std::fputs(line.c_str(), log_);
                std::fflush(log_);
            }
        }
    }

    std::FILE* log_;
    bool json_;
    capture::CaptureRecorder* recorder_;
    NoiseJoiner noise_;
};

struct Side {
    const char* role;  // "host", "controller"
    const std::string& path;
    MonitorLine& line;
    MonitorLine& peer;
    FrameDirection direction;  // of the bytes read here
};

// Passes what the side has to its peer, then decodes it; false when the line is gone. A
// connection that ends is no loss: the host's ended, the controller's goes with it (a host
// connects for every call).
bool relay(const Side& side, decoder::FrameDecoder& decoder, std::int64_t now_us, Printer& printer,
           capture::CaptureRecorder* recorder) {
    std::array<std::uint8_t, 4096> buffer{};
    const LineRead got = side.line.read(buffer.data(), buffer.size());
    if (got.gone) {
        return false;
    }
    if (got.ended) {
        if (side.direction == FrameDirection::Request) {
            side.peer.end_connection();
        }
        return true;
    }
    if (got.size == 0) {
        return true;
    }
    const bool passed = side.peer.write(buffer.data(), got.size);
    const std::span bytes(buffer.data(), got.size);
    if (recorder != nullptr) {
        recorder->on_bytes(now_us,
                           side.direction == FrameDirection::Request
                               ? capture::Direction::ToController
                               : capture::Direction::ToHost,
                           bytes);
    }
    printer.print(decoder.feed(side.direction, bytes, now_us), now_us);
    if (!passed && side.peer.network()) {
        std::fprintf(stderr, "ventrix-cli monitor: %zu bytes from the %s not passed on: %s\n",
                     got.size, side.role,
                     side.direction == FrameDirection::Request ? "the controller cannot be reached"
                                                               : "no host is connected");
        return true;
    }
    return passed;
}

std::int64_t elapsed_us(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

int serve(const MonitorOptions& o, MonitorLine& host, MonitorLine& controller, Printer& printer,
          capture::CaptureRecorder* recorder) {
    const Side sides[2] = {
        {"host", o.host, host, controller, FrameDirection::Request},
        {"controller", o.controller, controller, host, FrameDirection::Reply},
    };
    decoder::FrameDecoder decoder;
    const auto start = std::chrono::steady_clock::now();
    std::fprintf(stderr, "ventrix-cli monitor: host %s, controller %s, 9600 8N1\n", o.host.c_str(),
                 o.controller.c_str());
    while (!stop_requested()) {
        // A side with nothing to wait on yet (no connection made) is left out: Winsock refuses
        // an entry without a socket.
        std::array<netio::PollEntry, 2> p{};
        std::array<std::size_t, 2> side_of{};
        std::size_t waiting = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            if (sides[i].line.fd() != netio::kNoSocket) {
                p[waiting].fd = sides[i].line.fd();
                p[waiting].events = POLLIN;
                side_of[waiting++] = i;
            }
        }
        const int rc = netio::poll(std::span(p).first(waiting), kPollMs);
        if (const int error = netio::last_error(); rc < 0 && !netio::interrupted(error)) {
            std::fprintf(stderr, "ventrix-cli monitor: poll: %s\n",
                         netio::error_text(error).c_str());
            return 1;
        }
        const std::int64_t now_us = elapsed_us(start);
        for (std::size_t k = 0; k < waiting && rc > 0; ++k) {
            const Side& side = sides[side_of[k]];
            const bool readable = (p[k].revents & POLLIN) != 0;
            const bool hung_up = (p[k].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            const bool ended = hung_up && !readable && side.line.network();
            if (ended) {
                // Reads the end of the connection.
                relay(side, decoder, now_us, printer, recorder);
            } else if ((readable && !relay(side, decoder, now_us, printer, recorder)) ||
                       (!readable && hung_up)) {
                printer.print_all(decoder.flush_all(), now_us);
                std::fprintf(stderr, "ventrix-cli monitor: the %s line %s is gone\n", side.role,
                             side.path.c_str());
                return 1;
            }
        }
        for (const Side& side : sides) {
            const auto since = decoder.pending_since(side.direction);
            if (since && now_us - *since >= kQuietUs) {
                printer.print(decoder.flush(side.direction), now_us);
            }
        }
        printer.print(decoder.expire(now_us), now_us);
        printer.print_quiet_noise(now_us);
    }
    printer.print_all(decoder.flush_all(), elapsed_us(start));
    return 0;
}

// The key given, or one of this run's own: its masks then match no other capture's.
capture::MaskKey mask_key(const std::string& given) {
    if (const auto key = capture::parse_mask_key(given)) {
        return *key;
    }
    std::random_device random;
    return {(std::uint64_t{random()} << 32) ^ random()};
}

}  // namespace

int run_monitor(const MonitorOptions& options) {
    std::string error;
    std::unique_ptr<MonitorLine> host = MonitorLine::open(options.host, true, error);
    std::unique_ptr<MonitorLine> controller;
    if (host) {
        controller = MonitorLine::open(options.controller, false, error);
    }
    if (!host || !controller) {
        std::fprintf(stderr, "ventrix-cli monitor: %s\n", error.c_str());
        return 2;
    }
    std::FILE* log = nullptr;
    if (!options.log.empty()) {
        log = std::fopen(options.log.c_str(), "a");
        if (log == nullptr) {
            std::fprintf(stderr, "ventrix-cli monitor: %s cannot be opened: %s\n",
                         options.log.c_str(), std::strerror(errno));
            return 2;
        }
    }
    std::unique_ptr<capture::CaptureFile> file;
    std::optional<capture::CaptureRecorder> recorder;
    if (!options.capture.empty()) {
        file = capture::CaptureFile::create(options.capture, error);
        if (!file) {
            std::fprintf(stderr, "ventrix-cli monitor: %s\n", error.c_str());
            if (log != nullptr) {
                std::fclose(log);
            }
            return 2;
        }
        recorder.emplace(
            [&file, &options](std::string_view text) {
                // Said once: a capture that stops short is read up to there.
                if (!file->write(text) && !file->told()) {
                    std::fprintf(stderr,
                                 "ventrix-cli monitor: %s cannot be written: no more records\n",
                                 options.capture.c_str());
                }
            },
            options.mask_cards ? std::optional(mask_key(options.mask_key)) : std::nullopt);
        recorder->start(capture::LineSettings{},
                        "ventrix-cli monitor: host " + options.host + ", controller " +
                            options.controller +
                            (options.mask_cards ? ", card serials masked" : ""));
    }
    watch_for_stop();
    Printer printer(log, options.json, recorder ? &*recorder : nullptr);
    const int status = serve(options, *host, *controller, printer, recorder ? &*recorder : nullptr);
    if (recorder) {
        recorder->finish();
    }
    if (log != nullptr) {
        std::fclose(log);
    }
    return status;
}

}  // namespace ventrix_cli

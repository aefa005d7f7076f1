// The byte stream the controller is served on, as the serve loop sees it: a descriptor to
// wait on and write replies to, reads of what has arrived, and what to do when the line is
// lost or a reply's fault makes it vanish. A pseudo-terminal, a serial device and a TCP listener
// are three kinds; another transport is one more class behind the same few calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "netio/socket.h"
#include "sim/controller/bytes.h"

namespace sim {

// What a line asks of the controller serving it, on the serving thread.
class LineHost {
  public:
    virtual ~LineHost() = default;
    LineHost() = default;
    LineHost(const LineHost&) = delete;
    LineHost& operator=(const LineHost&) = delete;

    virtual void note(std::string text) = 0;
    // Hands bytes still held as a partial request to the controller as they are.
    virtual void flush_input() = 0;
    virtual bool pause(std::chrono::milliseconds delay) = 0;  // false when stopping
};

struct LineRead {
    std::size_t size = 0;  // bytes read into the buffer
    bool lost = false;     // end of input or a failure: the line must be recovered
    std::string why;       // what ended it, when lost
};

class Line {
  public:
    virtual ~Line() = default;
    Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Readable when bytes (or the end) arrive; replies are written to it. Serving thread only.
    virtual netio::Socket fd() const = 0;
    // What a host opens to reach the controller; safe from any thread.
    virtual std::string path() const = 0;
    // False for a line that other machines can reach (a listener on a public address).
    virtual bool on_loopback() const { return true; }
    // Reads what has arrived without waiting; size 0 and not lost when nothing had.
    virtual LineRead read(std::span<std::uint8_t> buffer) = 0;
    // Makes a lost line usable again; returns once it is, or when stopping.
    virtual void recover(const std::string& why, LineHost& host) = 0;
    // A reply's fault asks the line to vanish after the reply.
    virtual void hang_up(LineHost& host) = 0;
    // Keeps a symlink at path to what a host opens. Throws PathRefused where the line has
    // nothing to link to, or std::system_error.
    virtual void link(const std::string& path) = 0;

    // A line that drops a connection gone idle: the longest the serve loop may wait before it
    // calls expire() (-1: no limit), a request answered (the connection is in use), and the
    // drop itself once the time is up.
    virtual int idle_wait_ms() const { return -1; }
    virtual void served() {}
    virtual void expire(LineHost& /*host*/) {}

    // The bytes of a reply as they go on this line (a Telnet line doubles IAC).
    virtual Bytes on_wire(const Bytes& bytes) const { return bytes; }
    // One write of what fits now, as write(2) returns it (the error in netio::last_error);
    // never raises SIGPIPE.
    virtual std::ptrdiff_t write_some(const std::uint8_t* data, std::size_t count);
};

}  // namespace sim

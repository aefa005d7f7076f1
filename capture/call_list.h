// A capture as the host's calls, one request and what the host made of its reply, for comparing
// two runs. A call begins with each request the host sends. Its reply is what the host read:
// from a trace, the bytes of its receive; from a line capture, the bytes that came back within
// the host's wait (the read budget after the request), up to the reply's length; later bytes
// are the call's late bytes. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace capture {

struct Call {
    std::int64_t request_us = 0;  // when the request's last run was seen
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;  // what the host read
    std::vector<std::uint8_t> late;   // what came back after it (a trace cannot tell)
    bool from_trace = false;
    // When the host's read ended: its reply's last byte, or (a reply short of its length) the
    // end of its read budget, which a trace's receive line tells.
    std::optional<std::int64_t> reply_us;
    std::string command;  // the command's name, or "unknown"
    std::string verdict;  // what the host made of the reply, worked out from its bytes
    std::optional<std::string> traced_verdict;  // a trace's own verdict line
    std::optional<std::string> result;          // a trace's result line
};

std::vector<Call> calls_of(const Capture& capture);

// The verdict on the bytes a host read in reply to request: "ok", "no reply", "cut after K of N
// bytes", or the first check the reply fails.
std::string host_verdict(const std::vector<std::uint8_t>& request,
                         const std::vector<std::uint8_t>& reply);

}  // namespace capture

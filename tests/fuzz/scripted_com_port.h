// A serial port that plays a script instead of touching a device: it links in place of the
// platform port so the exchange logic runs on bytes chosen by a fuzzer. It records what the
// exchange did with it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace scripted_port {

struct Script {
    bool open_ok = true;
    bool write_ok = true;
    bool read_ok = true;
    std::span<const std::uint8_t> line;  // what the far end sends; a read takes what fits
};

struct Record {
    int opens = 0;
    int closes = 0;
    int reads = 0;
    bool closed_while_not_open = false;
    bool io_while_not_open = false;
    std::vector<std::uint8_t> written;
    std::uint32_t read_count = 0;  // bytes the last read asked for
};

void reset(const Script& script);
const Record& record();

}  // namespace scripted_port

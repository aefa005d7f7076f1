#include "tests/fuzz/scripted_com_port.h"

#include <algorithm>

#include "controller/com_port.h"

namespace scripted_port {
namespace {
Script g_script;
Record g_record;
bool g_open = false;
}  // namespace

void reset(const Script& script) {
    g_script = script;
    g_record = {};
    g_open = false;
}

const Record& record() {
    return g_record;
}

}  // namespace scripted_port

namespace ventrix {

using scripted_port::g_open;
using scripted_port::g_record;
using scripted_port::g_script;

int ComOpen(int /*port*/) {
    ++g_record.opens;
    g_open = g_script.open_ok;
    return g_script.open_ok ? 1 : 0;
}

int ComWrite(const std::uint8_t* data, std::uint32_t count, std::uint32_t* written) {
    g_record.io_while_not_open |= !g_open;
    g_record.written.assign(data, data + count);
    if (written != nullptr) {
        *written = g_script.write_ok ? count : 0;
    }
    return g_script.write_ok ? 1 : 0;
}

int ComRead(std::uint8_t* data, std::uint32_t count, std::uint32_t* received) {
    g_record.io_while_not_open |= !g_open;
    ++g_record.reads;
    g_record.read_count = count;
    // Like a read that ends at the time-out: whatever arrived, success either way.
    const std::size_t n = std::min<std::size_t>(count, g_script.line.size());
    if (received != nullptr) {
        *received = g_script.read_ok ? static_cast<std::uint32_t>(n) : 0;
    }
    if (!g_script.read_ok) {
        return 0;
    }
    std::copy_n(g_script.line.begin(), n, data);
    return 1;
}

void ComClose() {
    g_record.closed_while_not_open |= !g_open;
    ++g_record.closes;
    g_open = false;
}

}  // namespace ventrix

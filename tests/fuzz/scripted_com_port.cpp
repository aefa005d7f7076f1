/*
 * Supplies the four port calls of the ventrix namespace from a script, and keeps a record of how
 * they were used. Both halves meet only in the three variables below, so a harness calls reset,
 * runs one exchange, then reads record. Nothing is locked, which limits this to one thread at a
 * time.
 */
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
    // Copies the span in line but not its bytes, so the caller's buffer must outlive the exchange.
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

PortResult ComOpen(int /*port*/) {
    ++g_record.opens;
    g_open = g_script.open_ok;
    return {g_script.open_ok ? PortStatus::Ok : PortStatus::Failed, 0, 0};
}

PortResult ComWrite(const std::uint8_t* data, std::uint32_t count) {
    g_record.io_while_not_open |= !g_open;
    g_record.written.assign(data, data + count);
    if (!g_script.write_ok) {
        return {PortStatus::Failed, 0, 0};
    }
    return {PortStatus::Ok, count, 0};
}

PortResult ComRead(std::uint8_t* data, std::uint32_t count) {
    g_record.io_while_not_open |= !g_open;
    ++g_record.reads;
    g_record.read_count = count;
    if (!g_script.read_ok) {
        return {PortStatus::Failed, 0, 0};
    }
    // Like a read that ends at the time-out: whatever arrived.
    const std::size_t n = std::min<std::size_t>(count, g_script.line.size());
    // With 5 scripted bytes and a count of 16, 5 are copied and the status is TimedOut; an empty
    // line gives 0 and TimedOut.
    std::copy_n(g_script.line.begin(), n, data);
    const auto received = static_cast<std::uint32_t>(n);
    return {received < count ? PortStatus::TimedOut : PortStatus::Ok, received, 0};
}

void ComClose() {
    g_record.closed_while_not_open |= !g_open;
    ++g_record.closes;
    g_open = false;
}

}  // namespace ventrix

// Differential fuzzing of one exchange: the bytes that come back from the line are the fuzzer's,
// and the verdict and the caller's output are compared with the reference frame model.
//
// Input: [0] port behaviour (low nibble 1: open fails, 2: write fails, 3: read fails; bit 7:
// a raw exchange instead of a table command), [1] table row or raw command code, [2] address,
// [3] argument value or raw reply length, then the bytes the controller sends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/com_exchange.h"
#include "controller/command_runner.h"
#include "controller/command_table.h"
#include "tests/fuzz/scripted_com_port.h"
#include "tests/support/reference_frame.h"

namespace {

constexpr std::size_t kHeader = 4;
constexpr std::size_t kGuard = 32;
constexpr std::uint8_t kUntouched = 0xA5;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "reply_exchange_fuzz: %s\n", what);
        std::abort();
    }
}

// The caller's output with guard bytes on both sides.
struct Output {
    explicit Output(std::size_t size) : bytes(size + 2 * kGuard, kUntouched) {}
    std::uint8_t* data() { return bytes.data() + kGuard; }
    // Only [offset, offset + expected.size()) may differ from the untouched value, and must
    // hold expected.
    bool holds_only(std::size_t offset, std::span<const std::uint8_t> expected) const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::size_t at = i - kGuard;
            const bool inside = i >= kGuard && at >= offset && at < offset + expected.size();
            if (bytes[i] != (inside ? expected[at - offset] : kUntouched)) {
                return false;
            }
        }
        return true;
    }
    reference::Bytes bytes;
};

scripted_port::Script script_for(std::uint8_t behaviour, std::span<const std::uint8_t> line) {
    scripted_port::Script s;
    s.open_ok = (behaviour & 0x0F) != 1;
    s.write_ok = (behaviour & 0x0F) != 2;
    s.read_ok = (behaviour & 0x0F) != 3;
    s.line = line;
    return s;
}

// What must hold of the port's use whatever the reply: one open, a close only after a
// successful open, a request frame that is well formed, a read of exactly the reply frame.
void check_port_use(const scripted_port::Script& s, std::uint8_t command, std::uint8_t to,
                    std::size_t reply_length, bool reads_reply) {
    const scripted_port::Record& r = scripted_port::record();
    require(r.opens == 1, "not exactly one open");
    require(r.closes == (s.open_ok ? 1 : 0), "close count does not match the open");
    require(!r.closed_while_not_open && !r.io_while_not_open, "port used while not open");
    if (!s.open_ok) {
        return;
    }
    require(r.written.size() >= 11 && r.written[7] == r.written.size() - 11,
            "request length byte does not match the frame");
    const auto payload = std::span(r.written).subspan(8, r.written.size() - 11);
    require(r.written == reference::encode(to, 0xFF, command, r.written[7], payload),
            "request frame is not the reference encoding");
    const bool expect_read = reads_reply && s.write_ok;
    require(r.reads == (expect_read ? 1 : 0), "read made or skipped wrongly");
    require(!expect_read || r.read_count == reply_length + 11, "read of the wrong length");
}

void fuzz_table_command(const std::uint8_t* data, std::span<const std::uint8_t> line) {
    const auto commands = ventrix::all_commands();
    const ventrix::CommandRow& row = commands[data[1] % commands.size()];
    static const std::uint8_t kEntries[ventrix::kMaxListEntries * ventrix::kListEntrySize] = {
        0x96, 0x34, 0x55, 0x22, 0x83, 0xFF};
    ventrix::CommandArgs args;
    // Entry counts above the limit are refused by the callers before they get here.
    args.value = row.request->entries ? data[3] % 51U : data[3];
    args.year = args.month = args.day = data[3];
    args.bytes = kEntries;

    const scripted_port::Script s = script_for(data[0], line);
    scripted_port::reset(s);
    if (row.write_only) {
        const int result = ventrix::send_write_only(row.id, 3, args).ok() ? 1 : 0;
        require(result == (s.open_ok && s.write_ok ? 1 : 0), "write-only result");
        check_port_use(s, row.code, 0x00, 0, false);
        return;
    }
    Output out(row.out.length);
    const int result = ventrix::run_command(row.id, 3, data[2], args, out.data()).ok() ? 1 : 0;
    const auto ref = reference::accepted_payload(line, row.code, row.reply_length);
    const bool expect_ok = s.open_ok && s.write_ok && s.read_ok && ref.has_value();
    require(result == (expect_ok ? 1 : 0), "verdict differs from the reference");
    if (expect_ok) {
        require(out.holds_only(0, std::span(*ref).subspan(row.out.offset, row.out.length)),
                "accepted reply copied out wrongly");
    } else {
        require(out.holds_only(0, {}), "output written on failure");
    }
    check_port_use(s, row.code, data[2], row.reply_length, true);
}

void fuzz_raw_exchange(const std::uint8_t* data, std::span<const std::uint8_t> line) {
    const std::uint8_t command = data[1];
    const std::uint8_t reply_length = data[3];
    const scripted_port::Script s = script_for(data[0], line);
    scripted_port::reset(s);
    Output out(256);
    const std::uint8_t payload[1] = {};
    const int result =
        ventrix::ComExchange(3, payload, 0, command, data[2], out.data(), reply_length).ok() ? 1
                                                                                             : 0;
    if (reply_length > 245) {
        require(result == 0 && out.holds_only(0, {}), "oversized reply length accepted");
        return;
    }
    const auto ref = reference::accepted_payload(line, command, reply_length);
    const bool expect_ok = s.open_ok && s.write_ok && s.read_ok && ref.has_value();
    require(result == (expect_ok ? 1 : 0), "raw verdict differs from the reference");
    require(out.holds_only(0, expect_ok ? std::span<const std::uint8_t>(*ref)
                                        : std::span<const std::uint8_t>{}),
            "raw output wrong");
    check_port_use(s, command, data[2], reply_length, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    // Copied so that a read past the bytes that came is caught by the address sanitizer.
    const reference::Bytes line(data + kHeader, data + size);
    if ((data[0] & 0x80) != 0) {
        fuzz_raw_exchange(data, line);
    } else {
        fuzz_table_command(data, line);
    }
    return 0;
}

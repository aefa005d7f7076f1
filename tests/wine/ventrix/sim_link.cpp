/*
 * Talks to the simulator through two files: a control line goes out through a FIFO opened for that
 * line alone, and the log is read again from its start on every query. A position in the log is a
 * count of complete lines, so a caller takes mark() before it acts and passes that number to
 * since() or wait_for() to see what came later. Lines are parsed on those reads, and frames_of()
 * then picks the bytes of one kind. No log text is kept between calls.
 */
#include "tests/wine/ventrix/sim_link.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/hex_bytes.h"

namespace wine_test {
namespace {

// "2026-12-24T14:31:00.123 req 96 34 ...": the time, which leads each line, is left out.
LogLine parse_line(const std::string& stamped) {
    LogLine out;
    const std::size_t stamp_end = stamped.find(' ');
    // The first word counts as a time only if it holds a colon, so "req 96 34" without a stamp
    // stays whole and still gives the kind "req".
    const bool has_time = stamp_end != std::string::npos && stamped.find(':') < stamp_end;
    const std::string line = has_time ? stamped.substr(stamp_end + 1) : stamped;
    const std::size_t space = line.find(' ');
    // Without a space, npos makes the whole line the kind and the text stays empty.
    out.kind = line.substr(0, space);
    out.text = space == std::string::npos ? "" : line.substr(space + 1);
    // A note carries free text, which must not be parsed as hex.
    if (out.kind != "note") {
        out.bytes = test_support::bytes(out.text);
    }
    return out;
}

std::size_t count_kind(const std::vector<LogLine>& lines, std::string_view kind) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [kind](const LogLine& l) { return l.kind == kind; }));
}

}  // namespace

std::string windows_path(std::string_view unix_path) {
    std::string out = "Z:";
    for (char c : unix_path) {
        out += c == '/' ? '\\' : c;
    }
    return out;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::optional<SimLink> SimLink::from_environment() {
    const std::string port = environment("VENTRIX_SIM_PORT");
    const std::string control = environment("VENTRIX_SIM_CONTROL");
    const std::string log = environment("VENTRIX_SIM_LOG");
    if (port.empty() || control.empty() || log.empty()) {
        return std::nullopt;
    }
    return SimLink(std::atoi(port.c_str()), windows_path(control), windows_path(log));
}

bool SimLink::control(std::string_view line) const {
    // The simulator keeps the FIFO open for reading, so this open does not wait; one write of
    // a short line is atomic.
    const HANDLE fifo =
        CreateFileA(control_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (fifo == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::string text = std::string(line) + "\n";
    DWORD written = 0;
    const BOOL ok =
        WriteFile(fifo, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(fifo);
    // A short write counts as failure too, since the simulator would then lack the end of the
    // command.
    return ok != FALSE && written == text.size();
}

std::vector<std::string> SimLink::lines() const {
    std::vector<std::string> out;
    std::FILE* f = std::fopen(log_.c_str(), "rb");
    // A log that cannot be opened reads as empty, so mark() gives 0 and wait_for() keeps polling
    // until its time is up.
    if (f == nullptr) {
        return out;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        text.append(buffer, n);
    }
    std::fclose(f);
    std::size_t start = 0;
    // An unfinished line is not counted by mark() either: "a\nb\nc" gives 2, and c appears whole
    // at index 2 once its newline arrives.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));  // a line still being written is left
    }
    return out;
}

std::size_t SimLink::mark() const {
    return lines().size();
}

std::vector<LogLine> SimLink::since(std::size_t mark) const {
    const std::vector<std::string> all = lines();
    std::vector<LogLine> out;
    for (std::size_t i = mark; i < all.size(); ++i) {
        out.push_back(parse_line(all[i]));
    }
    return out;
}

std::vector<LogLine> SimLink::wait_for(std::size_t mark, std::string_view kind, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<LogLine> got = since(mark);
    // The log is read once before the clock is checked, so a zero timeout still returns what is
    // there. Each turn rereads from mark, so count covers the lines since mark, not just the
    // newest.
    while (count_kind(got, kind) < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = since(mark);
    }
    return got;
}

std::vector<Bytes> frames_of(const std::vector<LogLine>& lines, std::string_view kind) {
    std::vector<Bytes> out;
    for (const LogLine& l : lines) {
        if (l.kind == kind) {
            out.push_back(l.bytes);
        }
    }
    return out;
}

}  // namespace wine_test

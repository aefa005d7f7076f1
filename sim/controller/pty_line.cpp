#include "sim/controller/pty_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "sim/controller/terminal.h"

namespace sim {

PtyLine::PtyLine() : terminal_(open_terminal()) {}

PtyLine::~PtyLine() {
    links_.clear();  // before the terminal closes: no link is left pointing at nothing
}

PtyLine::Terminal PtyLine::open_terminal() {
    Terminal terminal;
    terminal.master = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.master) {
        throw_errno("posix_openpt");
    }
    std::array<char, 128> name{};
    if (grantpt(terminal.master.get()) != 0 || unlockpt(terminal.master.get()) != 0 ||
        ptsname_r(terminal.master.get(), name.data(), name.size()) != 0) {
        throw_errno("pseudo-terminal slave");
    }
    set_nonblocking(terminal.master.get());
    terminal.path = name.data();
    terminal.slave = UniqueFd(open(terminal.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.slave) {
        throw_errno("open slave");
    }
    make_raw(terminal.slave.get());
    return terminal;
}

std::string PtyLine::path() const {
    std::lock_guard lock(mutex_);
    return terminal_.path;
}

LineRead PtyLine::read(std::span<std::uint8_t> buffer) {
    return read_available(terminal_.master.get(), buffer);
}

// Only when no slave descriptor is open, which ours prevents; start afresh anyway.
void PtyLine::recover(const std::string& /*why*/, LineHost& host) {
    host.note("line failed; making a new one");
    renew(host);
}

void PtyLine::hang_up(LineHost& host) {
    renew(host);
}

void PtyLine::link(const std::string& path) {
    auto claim = std::make_unique<LinkClaim>(path);
    std::lock_guard lock(mutex_);
    if (!claim->point_at(terminal_.path)) {
        throw PathRefused(path + " changed while it was being claimed: not replaced");
    }
    links_.push_back(std::move(claim));
}

// The line vanishes: a fresh pseudo-terminal takes its place and the links follow before the
// old one is closed, so a host that sees the hang-up finds the new line at once.
void PtyLine::renew(LineHost& host) {
    Terminal fresh = open_terminal();
    host.flush_input();
    std::vector<std::string> notes;
    {
        std::lock_guard lock(mutex_);
        std::swap(terminal_, fresh);
        notes = repoint_links();
        notes.push_back("line " + fresh.path + " vanished; new line " + terminal_.path);
    }
    for (std::string& text : notes) {
        host.note(std::move(text));
    }
    // fresh now holds the old terminal; closing its master hangs up every host still on it.
}

// A link someone else has replaced since is left alone and no longer kept.
std::vector<std::string> PtyLine::repoint_links() {
    std::vector<std::string> notes;
    std::erase_if(links_, [&](const std::unique_ptr<LinkClaim>& claim) {
        if (claim->point_at(terminal_.path)) {
            return false;
        }
        notes.push_back("link " + claim->path() + " is no longer ours; left");
        return true;
    });
    return notes;
}

}  // namespace sim

#include "sim/controller/link_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace sim {
namespace {

constexpr std::string_view kReplacedNote = "replaced ";

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::optional<std::string> link_target(const std::string& path) {
    std::array<char, 4096> buffer{};
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Refuses a path that exists and is not a link into the pseudo-terminals.
void check_replaceable(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return;
        }
        fail("cannot inspect " + path);
    }
    if (!is_terminal_link(path)) {
        throw PathRefused(path + " exists and is not a link to a terminal: not replaced");
    }
}

// A link into the pseudo-terminals is a stale one of a simulator's; a link to a serial port
// is put back at the end.
bool is_pty(const std::string& target) {
    return target.rfind("/dev/pts/", 0) == 0;
}

bool is_serial_port(const std::string& target) {
    return target.rfind("/dev/tty", 0) == 0 && target.find("/..") == std::string::npos &&
           target.find('\n') == std::string::npos;
}

// The serial port a killed simulator's lock file says it replaced, if that is one.
std::string noted_serial_port(const std::string& note) {
    if (note.rfind(kReplacedNote, 0) != 0 || !note.ends_with('\n')) {
        return {};
    }
    const std::string target =
        note.substr(kReplacedNote.size(), note.size() - 1 - kReplacedNote.size());
    return is_serial_port(target) ? target : std::string();
}

// path, once it is known to be absent or a link to a terminal.
std::string replaceable(std::string path) {
    check_replaceable(path);
    return path;
}

}  // namespace

bool is_terminal_link(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return false;
    }
    const std::optional<std::string> target = link_target(path);
    return target && (is_pty(*target) || is_serial_port(*target)) &&
           target->find("/..") == std::string::npos;
}

LinkClaim::LinkClaim(std::string path) : path_(replaceable(std::move(path))), lock_(path_) {
    check_replaceable(path_);  // what lies there may have changed while we waited
    const std::optional<std::string> before = link_target(path_);
    if (before && !is_pty(*before)) {
        replaced_ = *before;
    } else if (before) {
        replaced_ = noted_serial_port(lock_.note());  // a stale link: its maker was killed
    }
    if (!replaced_.empty() && !lock_.set_note(std::string(kReplacedNote) + replaced_ + "\n")) {
        fail("cannot write " + lock_.lock_path());
    }
}

LinkClaim::~LinkClaim() {
    if (!target_.empty() && still_ours()) {
        bool put_back = false;
        try {
            put_back = !replaced_.empty() && point_at(replaced_);
        } catch (const std::exception&) {
        }
        if (!put_back) {
            ::unlink(path_.c_str());  // our link must not outlive us
        }
    }
}

bool LinkClaim::still_ours() const {
    const std::optional<std::string> now = link_target(path_);
    return now && *now == target_;
}

bool LinkClaim::point_at(const std::string& target) {
    struct stat st {};
    const bool absent = lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
    const bool ours = target_.empty() ? is_terminal_link(path_) : still_ours();
    if (!absent && !ours) {
        return false;
    }
    const std::string temporary = path_ + ".new" + std::to_string(getpid());
    if (is_terminal_link(temporary)) {
        ::unlink(temporary.c_str());  // left by an earlier run that died in between
    }
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        fail("symlink " + temporary);
    }
    if (rename(temporary.c_str(), path_.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail("rename " + temporary);
    }
    target_ = target;
    return true;
}

}  // namespace sim

/*
 * Decides whether a name may stand for a card image in the bench directory, and reads such a name
 * out of a field file's contents. The checks run in a fixed order and the first one that fails
 * supplies the message; no message means the name is accepted. The yes-or-no form and the field
 * reader both go through that same function, so they cannot disagree about a name.
 */
#include "sim/bench/bench_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace simbench {

namespace {

constexpr std::array<std::string_view, 7> kBenchFiles{
    kFieldFile,      kUnpluggedFile,    kKeysFile, kCallLogFile,
    kOldCallLogFile, kReaderFaultsFile, kLockFile};

// Characters no Windows file name may hold (control characters are refused apart).
constexpr std::string_view kForbidden = "<>:\"/\\|?*";

// Names Windows opens as a device wherever they are, with any extension.
constexpr std::array<std::string_view, 6> kDevices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices{"COM", "LPT"};

bool control_char(char c) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass the test below 0x20, so
    // names with non-ASCII letters would be refused without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// Windows compares file names without regard to case: "FIELD" is the field file there.
bool same_letters(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

bool one_of(std::string_view name, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [name](std::string_view n) { return same_letters(name, n); });
}

// The part Windows compares with the device names: up to the first dot, trailing spaces off.
bool device_name(std::string_view name) {
    // With no dot, find gives npos and the whole name is the stem. "con .txt" is cut to "con ",
    // then to "con", which matches CON.
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.ends_with(' ')) {
        stem.remove_suffix(1);
    }
    // The size test guards stem[3] and limits the match to one digit: "com1.bin" is refused,
    // "COM10" is an ordinary name.
    return one_of(stem, kDevices) ||
           (stem.size() == 4 && std::isdigit(static_cast<unsigned char>(stem[3])) != 0 &&
            one_of(stem.substr(0, 3), kNumberedDevices));
}

}  // namespace

std::optional<std::string> image_name_problem(std::string_view name) {
    if (name.empty()) {
        return "the name is empty";
    }
    if (name.size() > kMaxNameLength) {
        return "the name is longer than " + std::to_string(kMaxNameLength) + " characters";
    }
    if (std::any_of(name.begin(), name.end(), control_char)) {
        return "the name holds a control character";
    }
    const auto forbidden = name.find_first_of(kForbidden);
    if (forbidden != std::string_view::npos) {
        return std::string("the name holds '") + name[forbidden] +
               "', which a file name cannot hold on every system (none of < > : \" / \\ | ? *)";
    }
    // front() here and back() below rely on the empty name having been refused first.
    if (name.front() == '.') {
        return "the name starts with '.'";
    }
    if (name.back() == '.' || name.back() == ' ') {
        return std::string("the name ends with a ") + (name.back() == '.' ? "dot" : "space") +
               ", which Windows drops";
    }
    if (device_name(name)) {
        return "the name is a device name on Windows";
    }
    // The lock file's name does not get this far, since its leading dot is refused above.
    if (one_of(name, kBenchFiles)) {
        return "the name is one of the bench's own files";
    }
    return std::nullopt;
}

bool valid_image_name(std::string_view name) {
    return !image_name_problem(name).has_value();
}

std::optional<std::string> field_image(std::string_view contents) {
    if (contents.size() > kMaxFieldFile) {
        return std::nullopt;
    }
    // One line ending comes off at most: "alice\r\n" gives "alice", while "alice\n\n" keeps a
    // newline and is refused as a control character.
    if (contents.ends_with('\n')) {
        contents.remove_suffix(1);
        if (contents.ends_with('\r')) {
            contents.remove_suffix(1);
        }
    }
    if (!valid_image_name(contents)) {
        return std::nullopt;
    }
    return std::string(contents);
}

}  // namespace simbench

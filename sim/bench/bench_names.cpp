#include "sim/bench/bench_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <vector>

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
// Windows also takes the superscript digits one to three (U+00B9, U+00B2, U+00B3, in UTF-8) as
// a device number.
constexpr std::array<std::string_view, 3> kSuperscriptDigits{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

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
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.ends_with(' ')) {
        stem.remove_suffix(1);
    }
    if (one_of(stem, kDevices)) {
        return true;
    }
    if (stem.size() < 4 || !one_of(stem.substr(0, 3), kNumberedDevices)) {
        return false;
    }
    const std::string_view number = stem.substr(3);
    return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0])) != 0) ||
           std::find(kSuperscriptDigits.begin(), kSuperscriptDigits.end(), number) !=
               kSuperscriptDigits.end();
}

// The code points of name, or nothing when it is not well-formed UTF-8 (an overlong form, a
// surrogate, a sequence cut short or past U+10FFFF): such a name shows as replacement
// characters and cannot be asked for again by what is shown.
std::optional<std::vector<char32_t>> code_points(std::string_view name) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : (lead & 0xF0) == 0xE0        ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || i + length > name.size()) {
            return std::nullopt;
        }
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = (point << 6) | (next & 0x3F);
        }
        constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast.at(length) || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// The controls that reorder how text shows (embeddings, overrides, isolates): a name holding
// one can read as another name.
bool bidi_control(char32_t point) {
    return (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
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
    const std::optional<std::vector<char32_t>> points = code_points(name);
    if (!points) {
        return "the name is not UTF-8 text";
    }
    if (std::any_of(points->begin(), points->end(), bidi_control)) {
        return "the name holds a bidirectional control character (U+202A-U+202E, "
               "U+2066-U+2069), which shows it as another name";
    }
    const auto forbidden = name.find_first_of(kForbidden);
    if (forbidden != std::string_view::npos) {
        return std::string("the name holds '") + name[forbidden] +
               "', which a file name cannot hold on every system (none of < > : \" / \\ | ? *)";
    }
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

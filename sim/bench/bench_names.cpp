#include "sim/bench/bench_names.h"

#include <algorithm>
#include <array>

namespace simbench {

namespace {

constexpr std::array<std::string_view, 6> kReserved{kFieldFile,   kUnpluggedFile,    kKeysFile,
                                                    kCallLogFile, kReaderFaultsFile, kLockFile};

bool allowed_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F && c != '/' && c != '\\' && c != ':';
}

}  // namespace

bool valid_image_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), allowed_char) &&
           std::find(kReserved.begin(), kReserved.end(), name) == kReserved.end();
}

std::optional<std::string> field_image(std::string_view contents) {
    if (contents.size() > kMaxFieldFile) {
        return std::nullopt;
    }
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

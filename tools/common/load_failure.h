// Why a library did not load, in words a person can act on: the file is missing, a library it
// needs is missing, it is built for the other architecture, or what the system said. Pure: the
// loaders gather the facts, this turns them into the message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cli {

enum class LoadCause : std::uint8_t {
    FileMissing,
    DependencyMissing,
    OtherArchitecture,
    NotALibrary,
    Other,
};

struct LoadFailure {
    LoadCause cause = LoadCause::Other;
    std::string dependency;   // DependencyMissing: the library it needs, when known
    int file_bits = 0;        // OtherArchitecture: 32 or 64
    unsigned long error = 0;  // the system's error number, 0 when it gives none
    std::string system_text;  // the system's own words, may be empty
};

// The word size (32 or 64) an ELF or PE image is built for, from its first bytes (the PE
// header must lie within them); 0 when the bytes are neither.
int image_bits(std::span<const std::uint8_t> head);

// Windows: from LoadLibrary's error, whether the file exists, its image_bits, and the library it
// is known to need (for the card reader library: mwrf32.dll).
LoadFailure windows_load_failure(unsigned long error, bool file_exists, int file_bits,
                                 std::string_view os_text, std::string_view known_dependency);

// POSIX: from dlerror's text, whether the file exists and its image_bits.
LoadFailure posix_load_failure(std::string_view dlerror_text, bool file_exists, int file_bits);

// "cannot load 'PATH': <cause in words> (<system's words>)". tool_bits is this program's word
// size, program its name: they say which build's tool loads a library of the other size.
std::string load_failure_message(std::string_view path, const LoadFailure& failure, int tool_bits,
                                 std::string_view program);

}  // namespace cli

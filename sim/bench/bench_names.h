// The files of a bench directory, and which names may name a card image in it. Pure.
//
//   field        one line: the image on the reader (no file, or an empty one: an empty field)
//   unplugged    present while the reader is unplugged
//   reader.keys  the reader's key store, one key a line
//   calls.log    one line for every reader call a host made; at kCallLogRotateSize bytes it
//                becomes calls.log.1 (the one before is dropped) and a new one starts
//   reader.faults  faults planned for the reader's next calls, one a line (reader_faults.h)
//   .lock        locked by every process for the length of each read and change
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simbench {

inline constexpr std::string_view kFieldFile = "field";
inline constexpr std::string_view kUnpluggedFile = "unplugged";
inline constexpr std::string_view kKeysFile = "reader.keys";
inline constexpr std::string_view kCallLogFile = "calls.log";
inline constexpr std::string_view kOldCallLogFile = "calls.log.1";
inline constexpr std::string_view kReaderFaultsFile = "reader.faults";
inline constexpr std::string_view kLockFile = ".lock";

// Longest image name accepted, and the most a field file may hold.
inline constexpr std::size_t kMaxNameLength = 200;
inline constexpr std::size_t kMaxFieldFile = 512;
// Far more planned faults than anyone plans by hand.
inline constexpr std::size_t kMaxFaultsFile = std::size_t{16} * 1024;
// The key store holds at most two keys for each of 256 sectors, a short line each.
inline constexpr std::size_t kMaxKeysFile = std::size_t{64} * 1024;
// About 14,000 calls a file.
inline constexpr std::uint64_t kCallLogRotateSize = std::uint64_t{1024} * 1024;

// Why name cannot name a card image, or nothing when it can. A card name is a plain file name
// that Linux and Windows both hold as it is, in the directory itself, and that reads as what it
// is: UTF-8 text with no bidirectional controls (U+202A-U+202E, U+2066-U+2069), no directory
// part, drive or stream, none of < > : " / \ | ? * nor a control character, no trailing dot or
// space (Windows drops them: "alice." would open "alice"), not a device name (CON, PRN, AUX,
// NUL, COM0-COM9, LPT0-LPT9, COM or LPT with a superscript 1-3, CONIN$, CONOUT$, in any case,
// alone or before an extension), not starting with '.' (which also rules out "." and ".."),
// not one of the bench's own files in any case, at most kMaxNameLength bytes.
std::optional<std::string> image_name_problem(std::string_view name);
bool valid_image_name(std::string_view name);

// The image a field file names: its one line (a final "\n" or "\r\n" allowed), when that is a
// valid image name; nothing otherwise, which is an empty field.
std::optional<std::string> field_image(std::string_view contents);

}  // namespace simbench

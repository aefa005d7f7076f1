// The files of a bench directory, and which names may name a card image in it. Pure.
//
//   field        one line: the image on the reader (no file, or an empty one: an empty field)
//   unplugged    present while the reader is unplugged
//   reader.keys  the reader's key store, one key a line
//   calls.log    one line for every reader call a host made
//   reader.faults  faults planned for the reader's next calls, one a line (reader_faults.h)
//   .lock        locked by every process for the length of each read and change
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace simbench {

inline constexpr std::string_view kFieldFile = "field";
inline constexpr std::string_view kUnpluggedFile = "unplugged";
inline constexpr std::string_view kKeysFile = "reader.keys";
inline constexpr std::string_view kCallLogFile = "calls.log";
inline constexpr std::string_view kReaderFaultsFile = "reader.faults";
inline constexpr std::string_view kLockFile = ".lock";

// Longest image name accepted, and the most a field file may hold.
inline constexpr std::size_t kMaxNameLength = 200;
inline constexpr std::size_t kMaxFieldFile = 512;

// A plain file name in the directory itself: no directory part (no '/' or '\\'), no drive or
// stream (':'), no control character or NUL, not starting with '.' (which also rules out
// "." and ".."), not one of the bench's own files, at most kMaxNameLength characters.
bool valid_image_name(std::string_view name);

// The image a field file names: its one line (a final "\n" or "\r\n" allowed), when that is a
// valid image name; nothing otherwise, which is an empty field.
std::optional<std::string> field_image(std::string_view contents);

}  // namespace simbench

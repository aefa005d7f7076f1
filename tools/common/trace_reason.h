// Why a library call failed, read from the library's trace: the lines one process appended
// during the call, "<time> <pid> <library> <event> <text>" each. Pure.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/reader_reason.h"

namespace cli {

// For the controller library ("ventrix"): the text of the last open-failed line after its
// device name, or else of the last verdict that is not "ok". For the card reader library
// ("tagwell"): the cause of the last failed vendor call of the last exported call, in words
// (reader_reason.h), with what the simulated reader added to that trace ("simreader bench"
// lines); a close the library expects to fail does not count. Only lines of this pid count;
// empty when none tells.
std::string trace_reason(std::string_view lines, long pid, std::string_view library,
                         const ReaderFacts& facts = {});

}  // namespace cli

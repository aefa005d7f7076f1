// `ventrix-cli replay-check CAPTURE --against TRACE|CAPTURE [--margin MS]`: two runs of a host
// compared call by call (capture/call_diff.h). Exit status 0 when they are the same, 1
// when they differ, 2 for a command line or a file refused.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ventrix_cli {

extern const char* const kReplayCheckHelp;

int run_replay_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ventrix_cli

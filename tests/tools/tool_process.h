// Runs a tool as its own process and collects what it printed and its exit status.
#pragma once

#include <string>

#include "tests/support/child_process.h"

namespace tool_test {

using test_support::ProcessResult;
using test_support::run_process;
using ProcessOptions = test_support::ChildOptions;

// The value of "key": in a one-line JSON object, as its text (strings without quotes).
inline std::string json_field(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const auto at = line.find(tag);
    if (at == std::string::npos) {
        return "<absent>";
    }
    auto begin = at + tag.size();
    if (line[begin] == '"') {
        ++begin;
        return line.substr(begin, line.find('"', begin) - begin);
    }
    return line.substr(begin, line.find_first_of(",}", begin) - begin);
}

}  // namespace tool_test

// A child program with its standard input and output on pipes: started, read line by line,
// told to finish by closing its input, and waited for. Killed if the test ends first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace reliability {

class ChildProcess : public test_support::ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> argv)
        : test_support::ChildProcess(std::move(argv), with_input()) {}

  private:
    static test_support::ChildOptions with_input() {
        test_support::ChildOptions o;
        o.pipe_input = true;
        return o;
    }
};

}  // namespace reliability

// What each fee-bench verb does to a bench directory, and what it reports: text for a person
// and one JSON object. The verbs run with the directory's lock held.
#pragma once

#include <string>

#include "cli/parser.h"
#include "sim/bench/bench_dir.h"

namespace fee_bench {

struct Report {
    bool ok = false;
    std::string human;  // lines, each with its newline
    std::string json;   // one object, without the newline
};

// Runs one parsed verb against dir.
Report run_verb(const simbench::BenchDir& dir, const cli::Invocation& inv, const cli::Call& call);

}  // namespace fee_bench

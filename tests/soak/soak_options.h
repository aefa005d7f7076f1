// What both soaks take from their command line and report about the process.
//   <soak> [--<count flag> N] [--seed S] [--fault-percent P]
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace soak {

struct Options {
    long count;  // exchanges or operations
    unsigned seed = 1;
    int fault_percent = 10;
};

// Exits with status 2 on an unknown option.
inline Options parse_options(int argc, char** argv, const std::string& count_flag,
                             long default_count) {
    Options o{default_count};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == count_flag) {
            o.count = std::atol(argv[i + 1]);
        } else if (flag == "--seed") {
            o.seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        } else if (flag == "--fault-percent") {
            o.fault_percent = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return o;
}

inline long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace soak

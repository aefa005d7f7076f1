// Soak of the controller library against the simulated controller: many exchanges, a seeded
// share of them with a fault on the reply, each verdict compared with what the fault must
// give. Only the faults that cost no waiting are used (wrong addressee, wrong command, bad X,
// bad S, bad end marker, a corrupted byte, noise before and bytes after the frame); silence,
// cut replies, slow replies and a vanishing line each cost the 2 s read time-out, so 10% of
// 100,000 exchanges would take more than five hours; the fault matrix covers those.
//
//   controller_soak [--exchanges N] [--seed S] [--fault-percent P]
// Prints the counts and exits 1 on any wrong accept, wrong reject, wrong data or descriptor
// left open.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <string>

#include "tests/reliability/reply_commands.h"
#include "tests/soak/soak_options.h"
#include "tests/support/leak_checks.h"
#include "tests/support/reference_frame.h"
#include "tests/support/test_controller.h"

namespace {

using sim::Fault;
using sim::FaultKind;
using test_support::Bytes;

struct Planned {
    Fault fault;
    bool accepted;  // what the reply checks must make of it
};

// One fault of the fast kinds for a reply of frame_length bytes.
Planned random_fault(std::mt19937& rng, std::uint32_t frame_length) {
    const auto pick = [&rng](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
    };
    switch (pick(0, 7)) {
        case 0:
            return {{FaultKind::WrongAddressee, pick(0, 0xFE)}, false};
        case 1:
            return {{FaultKind::WrongCommand, 0}, false};
        case 2:
            return {{FaultKind::BadX, 0}, false};
        case 3:
            return {{FaultKind::BadS, 0}, false};
        case 4:
            return {{FaultKind::BadEnd, 0}, false};
        case 5: {
            const std::uint32_t n = pick(0, frame_length - 1);
            return {{FaultKind::Corrupt, n}, n == 5 || n == 7};  // from-address, length byte
        }
        case 6:
            return {{FaultKind::Noise, pick(1, 8)}, false};
        default:
            return {{FaultKind::Trailing, pick(1, 8)}, true};
    }
}

int run(const soak::Options& o) {
    std::mt19937 rng(o.seed);
    const auto& commands = reliability::reply_commands();

    long faulted = 0;
    long wrong_accepts = 0;
    long wrong_rejects = 0;
    long wrong_data = 0;
    long accepted = 0;
    long rss_at_tenth = 0;
    // All descriptors, counted while no simulator thread runs, and those on terminals (the
    // simulator's own and any port left open), counted while it serves.
    const int fds_before = test_support::open_fd_count();
    int terminals_before = 0;
    int terminals_after = 0;
    {
        test_support::TestController sim(41);
        terminals_before = test_support::open_terminal_fd_count();
        for (long i = 0; i < o.count; ++i) {
            const auto& cmd = commands[rng() % commands.size()];
            Planned plan{{FaultKind::None, 0}, true};
            if (static_cast<int>(rng() % 100) < o.fault_percent) {
                plan = random_fault(rng, cmd.reply_length + 11U);
                sim->set_fault_once(plan.fault);
                ++faulted;
            }
            sim->clear_log();
            test_support::GuardedBuffer out(cmd.out_size);
            const bool ok = cmd.call(sim.port(), out.data()) == 1;
            accepted += ok ? 1 : 0;
            if (ok && !plan.accepted) {
                ++wrong_accepts;
                std::fprintf(stderr, "wrong accept: %s %s\n", cmd.name,
                             sim::format_fault(plan.fault).c_str());
            } else if (!ok && plan.accepted) {
                ++wrong_rejects;
                std::fprintf(stderr, "wrong reject: %s %s\n", cmd.name,
                             sim::format_fault(plan.fault).c_str());
            }
            if (ok) {
                const auto payload = reference::accepted_payload(
                    sim->last_frame(sim::Direction::Reply), cmd.code, cmd.reply_length);
                const Bytes got(out.inside().begin(), out.inside().end());
                wrong_data += !payload || got != cmd.expected(*payload) || !out.guards_intact();
            } else {
                wrong_data += !out.untouched();
            }
            if (i == o.count / 10) {
                rss_at_tenth = soak::peak_rss_kib();
            }
        }
        terminals_after = test_support::open_terminal_fd_count();
    }
    const int fds_after = test_support::open_fd_count();
    std::printf(
        "exchanges %ld, faulted %ld, accepted %ld\n"
        "wrong accepts %ld, wrong rejects %ld, wrong data %ld\n"
        "open descriptors before %d, after %d (on terminals while serving: %d, %d)\n"
        "peak RSS %ld KiB (after a tenth of the run %ld KiB)\n",
        o.count, faulted, accepted, wrong_accepts, wrong_rejects, wrong_data, fds_before, fds_after,
        terminals_before, terminals_after, soak::peak_rss_kib(), rss_at_tenth);
    const bool clean = wrong_accepts == 0 && wrong_rejects == 0 && wrong_data == 0 &&
                       fds_before == fds_after && terminals_before == terminals_after;
    return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(soak::parse_options(argc, argv, "--exchanges", 100000));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "controller_soak: %s\n", e.what());  // no simulator to run against
        return 2;
    }
}

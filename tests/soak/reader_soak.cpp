// Soak of the card reader library against the simulated reader: many card operations, a
// seeded share of them with one vendor call failing (or the reader unplugged), and for each
// one a check against a model of the library written here: the result, the vendor calls in
// order, the handle every call is given, the caller's buffers, the card's contents, and that
// the reader is always closed (each connection opened is closed exactly once, by the operation
// or, after a failed probe or close, by the next operation's opening close).
//
//   reader_soak [--operations N] [--seed S] [--fault-percent P]
// Prints the counts and exits 1 on any difference.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reader/reader_connection.h"
#include "reader/tagwell.h"
#include "sim/reader/simreader_control.h"
#include "tests/soak/soak_options.h"
#include "tests/support/leak_checks.h"

namespace {

using test_support::Bytes;
using test_support::GuardedBuffer;

enum class Op { GetGuid, LoadKey, ChangePassA, ReadChar, WriteChar, GetInfor };
constexpr std::array<const char*, 6> kOpNames{"RFGetGuid",  "RFLoadKey",   "RFChangePassA",
                                              "RFReadChar", "RFWriteChar", "RFGetInfor"};

// One vendor call the library makes: its ordinal, and whether its failure fails the operation.
struct Step {
    int ordinal;
    bool tested;
};
using Session = std::vector<Step>;  // from the opening close to the closing one

// The library's calls for each operation when everything succeeds, one session per connection.
std::vector<Session> sessions_of(Op op) {
    const Step pre_close{4, false};
    const Step open{3, true};
    const Step probe{28, true};
    const Step close{4, false};
    const Session guid{pre_close, open, probe, {29, false}, {6, true}, {8, true}, {7, true}, close};
    switch (op) {
        case Op::GetGuid:
            return {guid};
        case Op::LoadKey:
            return {guid, {pre_close, open, probe, {9, true}, close}};
        case Op::ChangePassA:
        case Op::WriteChar:
            return {{pre_close, open, probe, {11, true}, {19, true}, close}};
        case Op::ReadChar:
            return {{pre_close, open, probe, {11, true}, {17, true}, close}};
        case Op::GetInfor:
            return {{pre_close, open, probe, {28, true}, close}};
    }
    return {};
}

// What goes wrong in one operation: nothing, the reader unplugged, or the n-th call (counting
// every call of the operation from 0) forced to return status.
struct Fault {
    bool unplugged = false;
    std::optional<std::size_t> call;
    int status = 0;
};

struct Expected {
    int result = 0;
    std::vector<int> ordinals;
    std::vector<std::size_t> reached;  // the positions of those calls among all the operation's
};

// The calls and result the library must produce under fault: a failing open or probe ends
// the session at once (no close); any other tested call that fails goes straight to the close.
// card_active is the card's side: a card search switches the field off and on and activates
// the card again only when it completes; unplugging the reader switches it off; a card that
// is not active refuses authentication. A forced failure does nothing on the reader.
Expected expect(Op op, const Fault& fault, bool& card_active) {
    Expected e;
    if (fault.unplugged) {
        card_active = false;
    }
    std::size_t index = 0;  // where the session starts among all the operation's calls
    const auto sessions = sessions_of(op);
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        const Session& session = sessions[s];
        // The search RFLoadKey runs first has a result of its own, which it ignores.
        const int decides = op != Op::LoadKey || s == 1 ? 1 : 0;
        bool opened = true;
        bool failed = false;
        for (std::size_t i = 0; i < session.size(); ++i) {
            if (failed && i + 1 < session.size()) {
                continue;  // skipped up to the closing call
            }
            const Step& step = session[i];
            const bool forced = fault.call == index + i;
            const bool refused = step.ordinal == 11 && !card_active;
            e.ordinals.push_back(step.ordinal);
            e.reached.push_back(index + i);
            if (step.ordinal == 29 && !forced) {
                card_active = false;
            } else if (step.ordinal == 7 && !forced) {
                card_active = true;
            }
            if (step.ordinal == 3) {
                opened = !forced && !fault.unplugged;  // the probe follows whatever happened
            } else if (i == 2) {
                if (!opened || forced) {
                    e.result |= decides;
                    break;
                }
            } else if ((forced || refused) && step.tested) {
                failed = true;
                e.result |= decides;
            }
        }
        index += session.size();
    }
    return e;
}

struct Counts {
    long operations = 0;
    long faulted = 0;
    long unplugged = 0;
    long wrong_results = 0;
    long wrong_calls = 0;
    long wrong_handles = 0;
    long left_open = 0;  // a connection opened while another was still open, or left at the end
    long double_closes = 0;
    long buffer_faults = 0;
    long data_faults = 0;
};

const std::array<int, 7> kStatuses{1, 2, 3, 4, 5, 0x7FFF, -1};
constexpr int kForeignHandle = 0x7FFF0000;  // an open that "succeeds" with no connection behind it

struct Card {
    std::array<std::array<std::uint8_t, 16>, 64> blocks{};
};

bool is_trailer(int block) {
    return block % 4 == 3;
}

class Soak {
  public:
    explicit Soak(const soak::Options& o) : options_(o), rng_(o.seed) {}

    void setup() {
        simreader_reset();
        const unsigned char uid[4] = {0x11, 0x22, 0x33, 0x44};
        simreader_insert_card(uid, 0);
        tagwell::reader_handle() = 0;
        for (int b = 0; b < 64; ++b) {
            simreader_card_block(b, card_.blocks[static_cast<std::size_t>(b)].data());
        }
        const Bytes key(6, 0xFF);
        for (int s = 0; s < 16; ++s) {
            RFLoadKey(0, 0, s, key.data());
        }
        unsigned char serial[4];
        RFGetGuid(0, serial);
        serial_.assign(serial, serial + 4);
        track_log();
    }

    void run_one() {
        const Op op = static_cast<Op>(pick(0, 5));
        Fault fault;
        if (static_cast<int>(pick(0, 99)) < options_.fault_percent) {
            ++counts_.faulted;
            if (pick(0, 9) == 0) {
                fault.unplugged = true;
                ++counts_.unplugged;
                simreader_set_plugged(0);
                open_.reset();  // unplugging ends whatever connection was open
            } else {
                force_random_call(op, fault);
            }
        }
        const Expected e = expect(op, fault, card_active_);
        const std::int32_t stored_before = tagwell::reader_handle();
        const int result = perform(op);
        if (fault.unplugged) {
            simreader_set_plugged(1);
        }
        ++counts_.operations;
        if (result != e.result) {
            ++counts_.wrong_results;
            report(op, fault, "result " + std::to_string(result));
        }
        check_calls(op, fault, e, stored_before);
    }

    void finish() {
        // One clean operation closes whatever a failed probe or close left open.
        unsigned char info[30];
        RFGetInfor(0, info);
        track_log();
        if (open_.has_value() || simreader_connection(nullptr) != 0) {
            ++counts_.left_open;
        }
    }

    const Counts& counts() const { return counts_; }
    bool clean() const {
        const Counts& c = counts_;
        return c.wrong_results + c.wrong_calls + c.wrong_handles + c.left_open + c.double_closes +
                   c.buffer_faults + c.data_faults ==
               0;
    }

  private:
    std::uint32_t pick(std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng_);
    }

    // Forces one of the calls the operation will make (a forced failure that is never reached
    // would stay armed for a later operation).
    void force_random_call(Op op, Fault& fault) {
        std::vector<int> all;
        for (const Session& s : sessions_of(op)) {
            for (const Step& step : s) {
                all.push_back(step.ordinal);
            }
        }
        bool active = card_active_;
        std::vector<std::size_t> reached = expect(op, {}, active).reached;
        // A failing opening close while the last operation left its connection open would
        // make this open fail too (the reader is busy): faithful, but two faults, not one.
        if (open_.has_value()) {
            reached.erase(reached.begin());
        }
        const std::size_t n = reached[pick(0, static_cast<std::uint32_t>(reached.size() - 1))];
        const int ordinal = all[n];
        int skip = 0;
        for (std::size_t i = 0; i < n; ++i) {
            skip += all[i] == ordinal ? 1 : 0;
        }
        fault.call = n;
        if (ordinal == 3) {
            const std::array<int, 4> handles{-1, -5, 0, kForeignHandle};
            fault.status = handles[pick(0, 3)];
        } else {
            fault.status = kStatuses[pick(0, kStatuses.size() - 1)];
        }
        simreader_fail_call(ordinal, skip, fault.status);
    }

    int perform(Op op) {
        const Bytes key(6, 0xFF);
        switch (op) {
            case Op::GetGuid: {
                GuardedBuffer serial(4);
                const int r = RFGetGuid(0, serial.data());
                check_output(serial, r, r == 0 ? serial_ : Bytes{});
                return r;
            }
            case Op::LoadKey:
                return RFLoadKey(0, 0, static_cast<int>(pick(0, 15)), key.data());
            case Op::ChangePassA:
                return RFChangePassA(0, static_cast<int>(pick(0, 15)), key.data(), 0);
            case Op::ReadChar: {
                const int block = static_cast<int>(pick(0, 63));
                GuardedBuffer data(16);
                const int r = RFReadChar(0, block, data.data(), 0);
                const auto& stored = card_.blocks[static_cast<std::size_t>(block)];
                if (r == 0 && !is_trailer(block) &&
                    !std::equal(stored.begin(), stored.end(), data.inside().begin())) {
                    ++counts_.data_faults;
                }
                check_output(data, r, {});
                return r;
            }
            case Op::WriteChar: {
                int block = 0;
                while (block == 0 || is_trailer(block)) {
                    block = static_cast<int>(pick(1, 63));
                }
                Bytes data(16);
                for (auto& b : data) {
                    b = static_cast<std::uint8_t>(pick(0, 255));
                }
                const int r = RFWriteChar(0, block, data.data(), 0);
                if (r == 0) {
                    std::copy(data.begin(), data.end(),
                              card_.blocks[static_cast<std::size_t>(block)].begin());
                }
                return r;
            }
            case Op::GetInfor: {
                GuardedBuffer info(30);
                const int r = RFGetInfor(0, info.data());
                check_output(info, r, {});
                return r;
            }
        }
        return -1;
    }

    // On failure the buffer is untouched (a forced failure writes nothing); on success nothing
    // outside it is written, and where the bytes are known they must be those.
    void check_output(const GuardedBuffer& b, int result, const Bytes& expected) {
        const bool ok = result == 0
                            ? b.guards_intact() &&
                                  (expected.empty() ||
                                   std::equal(expected.begin(), expected.end(), b.inside().begin()))
                            : b.untouched();
        counts_.buffer_faults += ok ? 0 : 1;
    }

    void check_calls(Op op, const Fault& fault, const Expected& e, std::int32_t stored_before) {
        std::vector<simreader_call> calls(static_cast<std::size_t>(simreader_log_size()));
        for (std::size_t i = 0; i < calls.size(); ++i) {
            simreader_log_entry(static_cast<int>(i), &calls[i]);
        }
        std::vector<int> ordinals;
        ordinals.reserve(calls.size());
        for (const auto& c : calls) {
            ordinals.push_back(c.ordinal);
        }
        if (ordinals != e.ordinals) {
            ++counts_.wrong_calls;
            std::string text = "calls differ:";
            for (const auto& c : calls) {
                text += ' ';
                text += std::to_string(c.ordinal);
                text += '=';
                text += std::to_string(c.status);
            }
            report(op, fault, text);
        }
        // Handles: the opening close gets the stored handle, every later call the handle its
        // session's open returned.
        std::int32_t current = stored_before;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& c = calls[i];
            if (c.ordinal == 3) {
                current = c.status;
                continue;
            }
            if (c.args[0] != current) {
                ++counts_.wrong_handles;
                report(op, fault, "call " + std::to_string(c.ordinal) + " with another handle");
            }
        }
        track_log(calls);
    }

    // Follows the connections through the log: a connection is opened by an open that
    // reached the reader and closed by a close of its handle that succeeded.
    void track_log(const std::vector<simreader_call>& calls) {
        for (const auto& c : calls) {
            if (c.ordinal == 3 && c.status >= SIMREADER_FIRST_HANDLE &&
                c.status != kForeignHandle) {
                if (open_.has_value()) {
                    ++counts_.left_open;
                }
                open_ = c.status;
            } else if (c.ordinal == 3 && c.status == SIMREADER_BUSY_HANDLE) {
                ++counts_.left_open;
            } else if (c.ordinal == 4 && c.status == 0) {
                if (open_ != c.args[0]) {
                    ++counts_.double_closes;
                }
                open_.reset();
            }
        }
        simreader_clear_log();
    }
    void track_log() {
        std::vector<simreader_call> calls(static_cast<std::size_t>(simreader_log_size()));
        for (std::size_t i = 0; i < calls.size(); ++i) {
            simreader_log_entry(static_cast<int>(i), &calls[i]);
        }
        track_log(calls);
    }

    void report(Op op, const Fault& fault, const std::string& what) {
        if (reports_++ < 20) {
            std::fprintf(
                stderr, "%s (fault: %s call %d status %d): %s\n",
                kOpNames[static_cast<std::size_t>(op)], fault.unplugged ? "unplugged" : "forced",
                fault.call ? static_cast<int>(*fault.call) : -1, fault.status, what.c_str());
        }
    }

    soak::Options options_;
    std::mt19937 rng_;
    Counts counts_;
    Card card_;
    Bytes serial_;
    std::optional<std::int32_t> open_;
    bool card_active_ = true;  // selected by the search at the start
    int reports_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const soak::Options o = soak::parse_options(argc, argv, "--operations", 10000);
    Soak soak(o);
    const int fds_before = test_support::open_fd_count();
    soak.setup();
    for (long i = 0; i < o.count; ++i) {
        soak.run_one();
    }
    soak.finish();
    const int fds_after = test_support::open_fd_count();
    const Counts& c = soak.counts();
    std::printf(
        "operations %ld, faulted %ld (unplugged %ld)\n"
        "wrong results %ld, wrong call sequences %ld, wrong handles %ld\n"
        "connections left open %ld, closes of no open connection %ld\n"
        "buffer faults %ld, card data faults %ld\n"
        "open descriptors before %d, after %d; peak RSS %ld KiB\n",
        c.operations, c.faulted, c.unplugged, c.wrong_results, c.wrong_calls, c.wrong_handles,
        c.left_open, c.double_closes, c.buffer_faults, c.data_faults, fds_before, fds_after,
        soak::peak_rss_kib());
    return soak.clean() && fds_before == fds_after ? 0 : 1;
}

#include "tools/ventrix/replay_check_command.h"

#include <optional>

#include "capture/call_diff.h"
#include "capture/capture_file.h"
#include "capture/text_fields.h"
#include "numbers/number_text.h"

namespace ventrix_cli {

const char* const kReplayCheckHelp =
    "Usage: ventrix-cli replay-check CAPTURE --against TRACE|CAPTURE [--margin MS]\n"
    "\n"
    "Compares two runs of a host call by call: a capture (ventrix-cli monitor --capture) or a\n"
    "library trace (VENTRIX_TRACE) against another. Lists every call whose request, reply,\n"
    "verdict or result differs, with the first byte that differs, and every call whose reply\n"
    "came more than MS milliseconds earlier or later (default 100). Exit status 0 when the\n"
    "runs are the same, 1 when they differ, 2 when a file or the command line is refused.\n"
    "The format: docs/capture.md.\n";

namespace {

constexpr int kSame = 0;
constexpr int kDiffer = 1;
constexpr int kRefused = 2;
constexpr std::uint64_t kDefaultMarginMs = 100;
constexpr std::uint64_t kMaxMarginMs = 3'600'000;

struct Request {
    std::string first;
    std::string second;
    std::uint64_t margin_ms = kDefaultMarginMs;
};

// The request, or the reason it is refused.
std::optional<Request> parse(const std::vector<std::string>& args, std::string& why) {
    Request r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--against" || a == "--margin") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                why = a + " needs a value";
                return std::nullopt;
            }
            const std::string& value = args[++i];
            if (a == "--against") {
                r.second = value;
                continue;
            }
            const auto n =
                numbers::parse_unsigned(value, kMaxMarginMs, numbers::Radix::DecimalOnly);
            if (n.outcome != numbers::NumberText::Ok) {
                why = "--margin takes milliseconds, 0 to " + std::to_string(kMaxMarginMs);
                return std::nullopt;
            }
            r.margin_ms = n.value;
        } else if (a.size() > 1 && a[0] == '-') {
            why = "unknown option " + a;
            return std::nullopt;
        } else if (!r.first.empty()) {
            why = "more than one capture";
            return std::nullopt;
        } else {
            r.first = a;
        }
    }
    if (r.first.empty() || r.second.empty()) {
        why = "a capture and --against are required";
        return std::nullopt;
    }
    return r;
}

std::optional<std::vector<capture::Call>> calls(const std::string& path, std::ostream& err) {
    const capture::ReadOutcome read = capture::read_capture_file(path);
    if (!read.ok()) {
        err << "ventrix-cli replay-check: " << (read.line > 0 ? path + ": line " : "")
            << (read.line > 0 ? std::to_string(read.line) + ": " : "") << read.refused << '\n';
        return std::nullopt;
    }
    return capture::calls_of(read.capture);
}

std::string counted(std::size_t calls) {
    return std::to_string(calls) + (calls == 1 ? " call" : " calls");
}

}  // namespace

int run_replay_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& a : args) {
        if (a == "--help") {
            out << kReplayCheckHelp;
            return kSame;
        }
    }
    std::string why;
    const auto request = parse(args, why);
    if (!request) {
        err << "ventrix-cli: replay-check: " << why << "\n\n" << kReplayCheckHelp;
        return kRefused;
    }
    const auto first = calls(request->first, err);
    const auto second = first ? calls(request->second, err) : std::nullopt;
    if (!first || !second) {
        return kRefused;
    }
    const auto margin_us = static_cast<std::int64_t>(request->margin_ms) * 1000;
    const std::vector<capture::CallDifference> found =
        capture::compare_calls(*first, *second, margin_us);
    std::size_t calls_differing = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const capture::CallDifference& d = found[i];
        calls_differing += i == 0 || found[i - 1].call != d.call ? 1 : 0;
        out << "call " << d.call << " " << d.command << ": " << d.what << '\n';
    }
    out << "replay-check: " << counted(first->size()) << " in " << request->first << ", "
        << second->size() << " in " << request->second << "; ";
    if (found.empty()) {
        out << "the same (timing within " << request->margin_ms << " ms)\n";
        return kSame;
    }
    out << calls_differing << " differ\n";
    return kDiffer;
}

}  // namespace ventrix_cli

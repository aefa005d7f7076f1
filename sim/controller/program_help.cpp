/*
 * Builds the help text from small tables and the shared option rows, asking about each row whether
 * this system serves its option, so usage, prose and option list leave out the same things.
 */
#include "sim/controller/program_help.h"

#include <string_view>
#include <vector>

#include "sim/controller/faults.h"
#include "sim/controller/program_options.h"
#include "sim/controller/program_stop.h"
#include "sim/controller/unavailable_options.h"

namespace sim {
namespace {

struct HelpLine {
    std::string_view option;  // shown where this option is served
    std::string_view text;
};

// A kind of line needs a row here and one in kLines; a row left out raises no error, the text just
// lacks it.
constexpr HelpLine kSynopsis[] = {
    {"--pty", "ventrix-sim --pty [options]"},
    {"--device", "ventrix-sim --device PATH [options]"},
    {"--listen", "ventrix-sim --listen URL [options]"},
};

constexpr HelpLine kLines[] = {
    {"--pty", "a pseudo-terminal"},
    {"--device", "a serial device"},
    {"--listen", "TCP"},
};

constexpr std::string_view kHelpAndVersion = R"(  --help             this text
  --version          the simulator's version
)";

// Takes the name with its dashes, as the tables hold it; program_help adds them to a rule's bare
// name.
bool served_here(std::string_view option) {
    return !option_unavailable(option);
}

// "a, b or c" of the lines this system serves.
std::string line_choice() {
    std::vector<std::string_view> lines;
    for (const HelpLine& line : kLines) {
        if (served_here(line.option)) {
            lines.push_back(line.text);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Testing i == 0 first keeps " or " away from a lone entry; three entries give "a
        // pseudo-terminal, a serial device or TCP".
        text += (i == 0 ? "" : i + 1 == lines.size() ? " or " : ", ");
        text += lines[i];
    }
    return text;
}

}  // namespace

std::string program_help() {
    std::string text;
    for (const HelpLine& line : kSynopsis) {
        if (served_here(line.option)) {
            // Empty text marks the first synopsis line served, so "usage: " is printed even where
            // the --pty row is left out.
            text += (text.empty() ? "usage: " : "       ") + std::string(line.text) + "\n";
        }
    }
    text += "\nServes a simulated controller on " + line_choice() + ",\nuntil " + stop_words() +
            " (exit 0). Bad arguments, an option this system cannot serve, a\n"
            "path that holds something else, a device that is no terminal or is in use, and a bad\n"
            "state file exit 2.\n\n";
    for (const ProgramOption& option : program_options()) {
        if (served_here("--" + std::string(option.rule.name))) {
            text += option.help;
        }
    }
    return text + std::string(kHelpAndVersion) + "\nFaults: " + fault_syntax() + "\n";
}

}  // namespace sim

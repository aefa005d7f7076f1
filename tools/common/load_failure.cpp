#include "tools/common/load_failure.h"

#include "cli/text_values.h"
#include "tools/common/build_facts.h"

namespace cli {

namespace {

// Windows error numbers that LoadLibrary reports.
constexpr unsigned long kFileNotFound = 2;
constexpr unsigned long kPathNotFound = 3;
constexpr unsigned long kModNotFound = 126;
constexpr unsigned long kBadExeFormat = 193;

// Starts from the last byte, so that the first one ends up lowest: the bytes 64 86 give 0x8664.
// The caller must have checked that at + n lies within bytes, and n may be at most 4.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t n) {
    std::uint32_t value = 0;
    for (std::size_t i = n; i > 0; --i) {
        value = (value << 8) | bytes[at + i - 1];
    }
    return value;
}

int pe_bits(std::span<const std::uint8_t> head) {
    constexpr std::size_t kPeOffsetAt = 0x3C;
    constexpr std::uint32_t kI386 = 0x014C;
    constexpr std::uint32_t kAmd64 = 0x8664;
    constexpr std::uint32_t kArm64 = 0xAA64;
    // The offset field ends at byte 64; this check also keeps head.size() - 6 below from wrapping
    // around.
    if (head.size() < kPeOffsetAt + 4) {
        return 0;
    }
    const std::size_t pe = little_endian(head, kPeOffsetAt, 4);
    // Six bytes are needed, four of signature and two of machine type. Subtracting from the size,
    // not adding to pe, avoids overflow when the file holds a huge offset. In a head of 4096 bytes
    // the last offset accepted is 4090.
    if (pe > head.size() - 6 || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 ||
        head[pe + 3] != 0) {
        return 0;
    }
    const std::uint32_t machine = little_endian(head, pe + 4, 2);
    return machine == kI386 ? 32 : (machine == kAmd64 || machine == kArm64) ? 64 : 0;
}

std::string words(const LoadFailure& f, int tool_bits, std::string_view program) {
    switch (f.cause) {
        case LoadCause::FileMissing:
            return "the file does not exist";
        case LoadCause::DependencyMissing:
            return f.dependency.empty()
                       ? "a library it needs is missing"
                       : concat({"a library it needs is missing: ", echoed(f.dependency),
                                 " (put it beside the library or on the search path)"});
        case LoadCause::OtherArchitecture: {
            const std::string mismatch =
                concat({"it is built for ", std::to_string(f.file_bits), "-bit programs and this ",
                        program, " is ", std::to_string(tool_bits), "-bit"});
            const std::string_view build = build_for_bits(f.file_bits);
            // With no build to name for that width, the message states the mismatch and leaves out
            // the advice.
            return build.empty()
                       ? mismatch
                       : concat({mismatch, ": use the ", program, " of the ", build, " build"});
        }
        case LoadCause::NotALibrary:
            return "it is not a library this system can load";
        case LoadCause::Other:
            break;
    }
    return "the system refused it";
}

// FormatMessage without arguments leaves its inserts ("%1 is not a valid Win32 application").
std::string without_inserts(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a percent sign followed by a digit from 1 to 9 is replaced; one at the end or
        // before another character, as in "100% full", is kept.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            out += "the file";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Returns 0 when the width is unknown: an empty or short head, another format, or a class or
// machine type not listed. windows_load_failure relies on that 0 to recognise a file that is no
// library.
int image_bits(std::span<const std::uint8_t> head) {
    constexpr std::uint8_t kElfClass32 = 1;
    constexpr std::uint8_t kElfClass64 = 2;
    if (head.size() >= 5 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        return head[4] == kElfClass32 ? 32 : head[4] == kElfClass64 ? 64 : 0;
    }
    if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') {
        return pe_bits(head);
    }
    return 0;
}

LoadFailure windows_load_failure(unsigned long error, bool file_exists, int file_bits,
                                 std::string_view os_text, std::string_view known_dependency) {
    LoadFailure f;
    f.error = error;
    f.system_text = std::string(os_text);
    // Existence comes first because LoadLibrary also reports 126 when the file itself is missing,
    // which would otherwise pass for a missing dependency.
    if (!file_exists || error == kFileNotFound || error == kPathNotFound) {
        f.cause = LoadCause::FileMissing;
    } else if (error == kModNotFound) {
        // The file is there, so what the loader did not find is something the file imports.
        f.cause = LoadCause::DependencyMissing;
        f.dependency = std::string(known_dependency);
    } else if (error == kBadExeFormat) {
        // Error 193 alone does not tell the two apart: with a width of 32 read from the header the
        // cause is the architecture, with 0 the file is not a library.
        f.cause = file_bits != 0 ? LoadCause::OtherArchitecture : LoadCause::NotALibrary;
        f.file_bits = file_bits;
    }
    return f;
}

LoadFailure posix_load_failure(std::string_view dlerror_text, bool file_exists, int file_bits) {
    LoadFailure f;
    f.system_text = std::string(dlerror_text);
    constexpr std::string_view kCannotOpen = ": cannot open shared object file";
    // dlerror gives text and no number, so the causes are told apart by the loader's phrases. Text
    // that matches none leaves the cause at its default, and the message still carries the
    // system's words.
    if (!file_exists) {
        f.cause = LoadCause::FileMissing;
    } else if (dlerror_text.find("wrong ELF class") != std::string_view::npos) {
        f.cause = LoadCause::OtherArchitecture;
        f.file_bits = file_bits;
    } else if (const auto at = dlerror_text.find(kCannotOpen); at != std::string_view::npos) {
        // "libneeded.so: cannot open shared object file: ..." names the missing dependency.
        f.cause = LoadCause::DependencyMissing;
        f.dependency = std::string(dlerror_text.substr(0, at));
    } else if (dlerror_text.find("invalid ELF header") != std::string_view::npos ||
               dlerror_text.find("file too short") != std::string_view::npos) {
        f.cause = LoadCause::NotALibrary;
    }
    return f;
}

std::string load_failure_message(std::string_view path, const LoadFailure& failure, int tool_bits,
                                 std::string_view program) {
    std::string text =
        concat({"cannot load ", quoted(path), ": ", words(failure, tool_bits, program)});
    std::string_view system = failure.system_text;
    // Windows ends its messages with a full stop and a line break, which would otherwise stand
    // before the closing parenthesis.
    while (!system.empty() && (system.back() == '\n' || system.back() == '\r' ||
                               system.back() == ' ' || system.back() == '.')) {
        system.remove_suffix(1);
    }
    const bool has_number = failure.error != 0;
    // Error 193 with text starts the suffix with " (error 193: ". An error of 0 leaves only the
    // text, empty text drops the colon, and with neither there are no parentheses.
    if (has_number || !system.empty()) {
        text.append(" (");
        if (has_number) {
            text.append(
                concat({"error ", std::to_string(failure.error), system.empty() ? "" : ": "}));
        }
        // The system's words may carry the path again; they are outside text like any other.
        constexpr std::size_t kSystemLimit = 200;
        text.append(echoed(without_inserts(system), kSystemLimit)).append(")");
    }
    return text;
}

}  // namespace cli

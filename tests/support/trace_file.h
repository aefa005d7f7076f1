// A trace file of the test's own: a fresh temporary directory, the variable (VENTRIX_TRACE or
// TAGWELL_TRACE) naming a file in it while the object lives, and the file read back as lines.
// Works natively and in the Windows test programs under Wine.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// One trace line: "<time> <pid> <library> <event> <text>".
struct TraceLine {
    std::string stamp;
    std::string pid;
    std::string library;
    std::string event;
    std::string text;
};

inline void set_variable(const char* name, const std::string* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value != nullptr ? value->c_str() : nullptr);
#else
    if (value != nullptr) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
}

inline long this_process() {
#if defined(_WIN32)
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

inline TraceLine parse_trace_line(const std::string& line) {
    TraceLine out;
    std::string* fields[] = {&out.stamp, &out.pid, &out.library, &out.event};
    std::size_t start = 0;
    for (std::string* field : fields) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string::npos) {
            return TraceLine{};
        }
        *field = line.substr(start, space - start);
        start = space + 1;
    }
    out.text = line.substr(start);
    return out;
}

class TraceFile {
  public:
    explicit TraceFile(const char* variable) : variable_(variable) {
        static int made = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("trace-test-" + std::to_string(this_process()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "trace.log").string();
        point_at(file_);
    }
    ~TraceFile() {
        set_variable(variable_, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Points the variable elsewhere (nullptr: unsets it).
    void point_at(const std::string& target) const { set_variable(variable_, &target); }
    void unset() const { set_variable(variable_, nullptr); }

    const std::filesystem::path& dir() const { return dir_; }
    const std::string& path() const { return file_; }

    std::vector<TraceLine> lines() const {
        std::vector<TraceLine> out;
        std::ifstream in(file_, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            out.push_back(parse_trace_line(line));
        }
        return out;
    }
    // The texts of one event's lines, in order.
    std::vector<std::string> texts(const std::string& event) const {
        std::vector<std::string> out;
        for (const TraceLine& l : lines()) {
            if (l.event == event) {
                out.push_back(l.text);
            }
        }
        return out;
    }

  private:
    const char* variable_;
    std::filesystem::path dir_;
    std::string file_;
};

}  // namespace test_support

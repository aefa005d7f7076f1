/*
 * Follows a trace file from one library call to the next. The constructor settles which file to
 * read, and offset_ marks how far it has been read. Both reason_since_last and skip go through
 * read_new, which moves that mark, so text passed over by one is not seen by the other.
 */
#include "tools/common/trace_session.h"

#include <cstdio>

#include "tools/common/process_env.h"
#include "tools/common/trace_reason.h"

namespace cli {

namespace {

// The end of the file, where this process's lines will start.
long file_size(const std::string& path) {
    std::FILE* file = open_regular_file(path);
    if (file == nullptr) {
        return 0;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    // ftell returns -1 on failure; reading then starts at the beginning of the file.
    return size < 0 ? 0 : size;
}

}  // namespace

TraceSession::TraceSession(const TraceNames& names) : names_(names) {
    if (auto value = environment_value(names.variable); value && !value->empty()) {
        // "debug" sends the lines to the debugger or standard error, where the tool cannot
        // read them.
        if (*value != "debug") {
            path_ = *value;
            offset_ = file_size(path_);
        }
        return;
    }
    path_ = make_temporary_file(names.library);
    // If no file could be made, the variable is left alone and path_ stays empty, which makes
    // read_new return nothing.
    if (!path_.empty()) {
        owned_ = true;
        set_environment_value(names.variable, path_);
    }
}

TraceSession::~TraceSession() {
    // A file that the variable already named belongs to someone else and stays.
    if (owned_) {
        remove_file(path_);
    }
}

std::string TraceSession::read_new() {
    std::string text;
    std::FILE* file = path_.empty() ? nullptr : open_regular_file(path_);
    if (file == nullptr) {
        return text;
    }
    if (std::fseek(file, offset_, SEEK_SET) == 0) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        // Advances by what was read, so lines appended after the last fread are left for the next
        // look.
        offset_ += static_cast<long>(text.size());
    }
    std::fclose(file);
    return text;
}

std::string TraceSession::reason_since_last() {
    const ReaderFacts facts = names_.facts != nullptr ? names_.facts() : ReaderFacts{};
    return trace_reason(read_new(), process_id(), names_.library, facts);
}

}  // namespace cli

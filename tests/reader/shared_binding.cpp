// The scenarios against the shared library as shipped for Linux, loaded with the simulated
// reader's shared library. Its messages are read back from standard error, where the library
// writes them as "caption: text" lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/reader_binding.h"

namespace reader_test {
namespace {

// Points the process's standard error at a temporary file while it lives, and turns the lines
// found there back into message ids. The redirection is process-wide, so overlapping instances
// would have to be destroyed in reverse order.
class SharedBinding : public Binding {
  public:
    explicit SharedBinding(bool fresh) : fresh_(fresh) {
        // Both tables are filled by position, so the order here must match their member order.
        tagwell = {&RFGetGuid, &RFLoadKey, &RFChangePassA, &RFReadChar, &RFWriteChar, &RFGetInfor};
        sim = {&simreader_reset,           &simreader_insert_card, &simreader_remove_card,
               &simreader_set_plugged,     &simreader_fail_next,   &simreader_fail_call,
               &simreader_set_open_handle, &simreader_connection,  &simreader_stored_key,
               &simreader_card_block,      &simreader_log_size,    &simreader_log_entry,
               &simreader_clear_log};
        // Pushes out text buffered earlier, so that it does not land in the capture file.
        std::fflush(stderr);
        capture_ = std::tmpfile();
        saved_stderr_ = dup(STDERR_FILENO);
        if (capture_ != nullptr) {
            dup2(fileno(capture_), STDERR_FILENO);
        }
    }
    ~SharedBinding() override {
        // Standard error goes back to its saved target before the capture file is closed.
        dup2(saved_stderr_, STDERR_FILENO);
        close(saved_stderr_);
        if (capture_ != nullptr) {
            std::fclose(capture_);
        }
    }

    std::vector<platform::MessageId> take_messages() override {
        std::vector<platform::MessageId> out;
        if (capture_ == nullptr) {
            ADD_FAILURE() << "standard error not captured";
            return out;
        }
        // The stream and the redirected descriptor share one file offset. Reading on to end of
        // file leaves it at the end, so later messages are appended instead of overwriting old
        // ones.
        std::fseek(capture_, read_, SEEK_SET);
        const std::string prefix = std::string(platform::caption().utf8) + ": ";
        char line[256];
        while (std::fgets(line, sizeof line, capture_) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            // Searching from position 0 only makes this a starts-with test.
            if (text.rfind(prefix, 0) != 0) {
                ADD_FAILURE() << "not a message line: " << text;
                continue;
            }
            text.erase(0, prefix.size());
            bool known = false;
            // There is no early exit, so ids with identical text would all be reported.
            for (const auto& m : platform::all_messages()) {
                if (text == m.utf8) {
                    out.push_back(m.id);
                    known = true;
                }
            }
            EXPECT_TRUE(known) << "unknown message: " << text;
        }
        // The next call resumes here and returns only newer messages.
        read_ = std::ftell(capture_);
        return out;
    }
    bool freshly_loaded() const override { return fresh_; }

  private:
    bool fresh_;
    std::FILE* capture_ = nullptr;
    int saved_stderr_ = -1;
    long read_ = 0;
};

}  // namespace

// Loaded once per process: only the first binding sees the stored handle as loading left it.
std::unique_ptr<Binding> make_binding() {
    static bool first = true;
    // Copied before the flag is cleared, so the first call passes true and later ones false.
    const bool fresh = first;
    first = false;
    return std::make_unique<SharedBinding>(fresh);
}

}  // namespace reader_test

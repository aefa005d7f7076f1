// A bench directory: the simulated reader's whole state, shared by every process that uses it
// (hosts loading the simulated reader with SIMREADER_DIR set, fee-bench, the console). The
// files are described in bench_names.h. Nothing outside the directory is ever opened or
// written: every path is the directory joined with a name checked here.
//
// Callers hold a Lock for the length of each read-act-write, so that processes never see or
// make a half-done change; images and the other state files are replaced whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/bench/bench_files.h"
#include "sim/bench/bench_names.h"
#include "sim/bench/call_line.h"
#include "sim/bench/card_image.h"
#include "sim/bench/key_store.h"
#include "sim/bench/reader_faults.h"

namespace simbench {

class BenchDir {
  public:
    explicit BenchDir(std::string path) : path_(std::move(path)) {}

    // For tests of a process killed mid-write: every image write pauses half-way for this
    // long. 0 (no pause) unless set.
    void set_write_pause(int pause_ms) { write_pause_ms_ = pause_ms; }

    const std::string& path() const { return path_; }
    bool exists() const { return files::is_directory(path_); }

    class Lock {
      public:
        explicit Lock(const BenchDir& dir) : lock_(dir.file(kLockFile)) {}
        // Waits at most wait_ms for another process to let go.
        Lock(const BenchDir& dir, int wait_ms) : lock_(dir.file(kLockFile), wait_ms) {}
        bool held() const { return lock_.held(); }
        bool busy() const { return lock_.busy(); }

      private:
        files::DirLock lock_;
    };

    // The image on the reader, or nothing for an empty field (no field file, an empty or
    // malformed one, or one naming anything but a plain file name in the directory).
    std::optional<std::string> field() const;
    // Names the image on the reader (the name must be valid); clear_field empties the field.
    bool place(std::string_view name) const;
    bool clear_field() const;

    bool unplugged() const;
    bool set_unplugged(bool unplugged) const;

    // The key store: empty when there is no key store file, nothing when the file is there but
    // refused (not a regular file, or over kMaxKeysFile bytes). A refused file is never read in
    // part nor replaced: it stays for its owner to mend.
    std::optional<KeyStore> keys() const;
    bool save_keys(const KeyStore& keys) const;

    // The image's blocks, or nothing when the name is invalid or the file is missing,
    // unreadable or of neither image size.
    std::optional<Blocks> read_card(std::string_view name) const;
    bool write_card(std::string_view name, const Blocks& blocks) const;
    bool card_exists(std::string_view name) const;
    // The image is marked read-only, so write_card leaves it as it is.
    bool card_read_only(std::string_view name) const;
    // The name is a link, which read_card never follows.
    bool card_is_link(std::string_view name) const;

    // Appends the call's line to the call log, first moving a log of kCallLogRotateSize bytes
    // or more to kOldCallLogFile (replacing the one there).
    bool log_call(const CallRecord& record) const;

    // The faults planned for the reader's next calls; an empty plan removes the file. A plan
    // file that is refused (over kMaxFaultsFile bytes, or not a regular file) plans nothing.
    ReaderFaultPlan reader_faults() const;
    // Why the plan file is refused, or nothing when it is absent or read.
    std::optional<std::string> reader_faults_refused() const;
    bool save_reader_faults(const ReaderFaultPlan& plan) const;

  private:
    std::string file(std::string_view name) const { return files::join(path_, name); }
    bool replace(std::string_view name, std::span<const std::uint8_t> bytes,
                 int pause_ms = 0) const;

    std::string path_;
    int write_pause_ms_ = 0;
};

}  // namespace simbench

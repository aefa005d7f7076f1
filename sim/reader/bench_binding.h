// The simulated reader over a bench directory. With SIMREADER_DIR set in the environment, every
// reader call takes the directory's lock, brings the reader model to the directory's state (the
// plug, the card the field names, the key store), lets the model do the work, writes back
// whatever the call changed, whole, and appends the call to the directory's call log, all
// before it returns. The connection and where the card's search and authentication stand stay
// in the process, as they would in the host's driver. Without SIMREADER_DIR nothing here runs.
#pragma once

#include <optional>
#include <string>

#include "sim/bench/bench_dir.h"
#include "sim/reader/reader_model.h"

namespace simreader {

// The bench directory named by SIMREADER_DIR, or nothing when it is unset or empty.
std::optional<std::string> bench_directory();

class BenchCall {
  public:
    // Takes the lock and loads the directory's state into the model.
    BenchCall(ReaderModel& model, const std::string& dir);

    // False when the directory could not be locked: the call must fail without doing anything.
    bool ready() const { return lock_.held(); }

    // Applies the first fault planned in the directory for the call of ordinal, if any, and
    // takes it out of the plan: a failure is forced on the model, a lifted card leaves the
    // field (the field file too) before the call does its work.
    void apply_planned_fault(int ordinal);

    // Writes back the card's memory and the key store where the call changed them, and logs
    // the call. Returns the call's status, or SIMREADER_BENCH_FAILED when a change could not
    // be written (the image then keeps its old contents): a read-only image, or a key store
    // file that was refused (the model then starts from an empty store, and the file stays).
    int finish(const simreader_call& call);

  private:
    void load();

    ReaderModel& model_;
    simbench::BenchDir dir_;
    simbench::BenchDir::Lock lock_;
    std::optional<std::string> image_;
    simbench::Blocks blocks_;
    simbench::KeyStore keys_{};
    bool keys_refused_ = false;
};

}  // namespace simreader

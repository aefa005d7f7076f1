// The scenarios against the shipped Tagwell.dll, loaded as a host loads it, over the simulated
// reader from build/<target>/dist/sim/ (loaded first, so the DLL's mwrf32.dll import resolves to
// it). The working directory is build/<target>/dist/. Message boxes are recorded by replacing
// MessageBoxA in the DLL's import table.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/reader_binding.h"
#include "tests/wine/common/message_recorder.h"
#include "tests/wine/tagwell/wine_paths.h"

namespace reader_test {
namespace {

// Fills out with the export, or with null and a recorded test failure. Fn is deduced from the
// member passed in, so that member's declared type alone decides the signature used for the call;
// nothing checks it against the DLL.
template <typename Fn>
bool resolve(HMODULE module, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (out == nullptr) {
        ADD_FAILURE() << name << " is not exported";
    }
    return out != nullptr;
}

// Holds one reference to each of the two modules for its lifetime. An object whose load() failed
// may hold only one or none, and the destructor allows for that.
class WineBinding : public Binding {
  public:
    // Releases in the reverse order of loading: Tagwell.dll goes first because it imports from the
    // reader.
    ~WineBinding() override {
        if (tagwell_ != nullptr) {
            FreeLibrary(tagwell_);
        }
        if (sim_ != nullptr) {
            FreeLibrary(sim_);
        }
    }

    bool load() {
        // Has to be asked before the LoadLibraryA call below, after which the module would be
        // found every time. It is false when something else in the process still holds the DLL,
        // whose static state then carries over.
        fresh_ = GetModuleHandleA("Tagwell.dll") == nullptr;
        sim_ = LoadLibraryA(wine_paths::simulated_reader().c_str());
        if (sim_ == nullptr) {
            ADD_FAILURE() << "cannot load " << wine_paths::simulated_reader();
            return false;
        }
        tagwell_ = LoadLibraryA(wine_paths::tagwell().c_str());
        if (tagwell_ == nullptr) {
            ADD_FAILURE() << "cannot load " << wine_paths::tagwell();
            return false;
        }
        // The patch goes in before any export is called, so no box can appear unrecorded.
        if (!wine_test::record_message_boxes(tagwell_)) {
            ADD_FAILURE() << "Tagwell.dll does not import MessageBoxA";
            return false;
        }
        // The record is shared by the whole process and may still hold boxes from an earlier
        // binding.
        wine_test::recorded_boxes().clear();
        // The chain stops at the first missing export, so a single failure is reported and the
        // later members are not filled in. Every pair must name the module that owns the export:
        // tagwell_ for the library, sim_ for the simulator's controls.
        return resolve(tagwell_, "RFGetGuid", tagwell.get_guid) &&
               resolve(tagwell_, "RFLoadKey", tagwell.load_key) &&
               resolve(tagwell_, "RFChangePassA", tagwell.change_pass_a) &&
               resolve(tagwell_, "RFReadChar", tagwell.read_char) &&
               resolve(tagwell_, "RFWriteChar", tagwell.write_char) &&
               resolve(tagwell_, "RFGetInfor", tagwell.get_infor) &&
               resolve(sim_, "simreader_reset", sim.reset) &&
               resolve(sim_, "simreader_insert_card", sim.insert_card) &&
               resolve(sim_, "simreader_remove_card", sim.remove_card) &&
               resolve(sim_, "simreader_set_plugged", sim.set_plugged) &&
               resolve(sim_, "simreader_fail_next", sim.fail_next) &&
               resolve(sim_, "simreader_fail_call", sim.fail_call) &&
               resolve(sim_, "simreader_set_open_handle", sim.set_open_handle) &&
               resolve(sim_, "simreader_connection", sim.connection) &&
               resolve(sim_, "simreader_stored_key", sim.stored_key) &&
               resolve(sim_, "simreader_card_block", sim.card_block) &&
               resolve(sim_, "simreader_log_size", sim.log_size) &&
               resolve(sim_, "simreader_log_entry", sim.log_entry) &&
               resolve(sim_, "simreader_clear_log", sim.clear_log);
    }

    // Every box must have the form of the library's message box; its text names the message.
    std::vector<platform::MessageId> take_messages() override {
        return wine_test::take_recorded_messages();
    }
    bool freshly_loaded() const override { return fresh_; }

  private:
    HMODULE sim_ = nullptr;
    HMODULE tagwell_ = nullptr;
    bool fresh_ = false;
};

}  // namespace

// Gives null when loading fails, with the reason already recorded as a test failure, so callers
// assert on the pointer before using it. Whatever had been loaded by then is released as the local
// pointer goes out of scope.
std::unique_ptr<Binding> make_binding() {
    auto binding = std::make_unique<WineBinding>();
    if (!binding->load()) {
        return nullptr;
    }
    return binding;
}

}  // namespace reader_test

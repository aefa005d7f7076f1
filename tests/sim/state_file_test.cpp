/*
 * Checks that a model state survives encoding and decoding, that damaged bytes are refused with a
 * reason, and that the same holds for a file on disk. One state with its fields filled feeds the
 * round trip, the damage table and the disk tests. In memory a refusal is an empty result with the
 * reason in a string. On disk, loading throws StateRefused for bad content but returns an empty
 * result for a missing file, and saving returns an empty result on success.
 */
#include "sim/controller/state_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/param_name.h"
#include "tests/support/temp_dir.h"

namespace {

using sim::ModelState;
using StateBytes = std::vector<std::uint8_t>;

// A state that uses every field, so a field left out of the format shows.
ModelState busy_state() {
    sim::ControllerModel model(7);
    ModelState s = model.state();
    s.list = {{0x12, 0x34, 0x56, 0x78}, {0x00, 0x00, 0x00, 0x01}};
    s.clock = {26, 12, 23, 19, 30, 0, 3};
    s.date = {26, 12, 23};
    s.rate = 25;
    // Four different bytes, so a swapped or dropped byte changes the value.
    s.fee_total = 0x01020304;
    s.settings = {0x4B, true, false, 0xBEEF, true, 0x56, 0x57, 3, true, false};
    // Seven seeded records become six, with a gap where the third one was.
    s.records.erase(s.records.begin() + 2);
    return s;
}

TEST(StateFile, RoundTripsEveryField) {
    const ModelState state = busy_state();
    std::string error;
    const StateBytes bytes = sim::encode_state(state);
    // A 36-byte header, six records of 14 bytes, two list entries of 4 and a 4-byte checksum: 132
    // bytes.
    EXPECT_EQ(bytes.size(), 36 + 6 * 14 + 2 * 4 + 4U);
    EXPECT_EQ(sim::decode_state(bytes, error), state) << error;
    EXPECT_EQ(sim::decode_state(sim::encode_state(sim::ControllerModel(0).state()), error),
              sim::ControllerModel(0).state());
}

struct Damage {
    const char* what;
    std::function<void(StateBytes&)> apply;
    const char* says;
};

class DamagedState : public testing::TestWithParam<Damage> {};

TEST_P(DamagedState, IsRefusedWithTheReason) {
    StateBytes bytes = sim::encode_state(busy_state());
    GetParam().apply(bytes);
    std::string error;
    EXPECT_EQ(sim::decode_state(bytes, error), std::nullopt);
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

// Signs the damaged bytes anew, so the check behind the checksum is reached.
void resign(StateBytes& b) {
    // The last four bytes are the old checksum. The new one covers what is left and goes in high
    // byte first, so 0x11223344 is appended as 11 22 33 44. The input must hold at least four
    // bytes.
    b.resize(b.size() - 4);
    const std::uint32_t crc = sim::state_checksum(b);
    for (int i = 3; i >= 0; --i) {
        b.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    }
}

// The version, size and count cases keep the old checksum and still expect their own reason, so
// those checks have to come before the checksum. Read high byte first, the two counts are 4001 and
// 2001.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedState,
    testing::Values(Damage{"magic", [](StateBytes& b) { b[0] = 'X'; }, "wrong magic"},
                    Damage{"version", [](StateBytes& b) { b[9] = 2; }, "version 2, expected 1"},
                    Damage{"truncated", [](StateBytes& b) { b.resize(b.size() - 1); }, "size"},
                    Damage{"a byte too many", [](StateBytes& b) { b.push_back(0); }, "size"},
                    Damage{"header only", [](StateBytes& b) { b.resize(20); }, "too short"},
                    Damage{"checksum", [](StateBytes& b) { b[40] ^= 0x01; }, "checksum"},
                    Damage{"records out of range",
                           [](StateBytes& b) { b[10] = 0x0F, b[11] = 0xA1; }, "count out of range"},
                    Damage{"list out of range", [](StateBytes& b) { b[12] = 0x07, b[13] = 0xD1; },
                           "count out of range"},
                    Damage{"rate 0", [](StateBytes& b) { b[24] = 0, resign(b); }, "rate 0"},
                    Damage{"month 13", [](StateBytes& b) { b[22] = 13, resign(b); }, "date"},
                    Damage{"mode 4", [](StateBytes& b) { b[35] = 4, resign(b); }, "mode"},
                    Damage{"unknown flag", [](StateBytes& b) { b[29] |= 0x80, resign(b); },
                           "flags"}),
    test_support::NameFromWhat{});

class StateFileOnDisk : public testing::Test {
  protected:
    // Stays above dir_, which is initialised from it: members are built in the order they are
    // declared.
    test_support::TempDir temp_{"sim-state"};
    std::string dir_ = temp_.path().string();
};

TEST_F(StateFileOnDisk, SavesWholeAndLoadsWhatWasSaved) {
    const std::string path = dir_ + "/state";
    EXPECT_EQ(sim::load_state(path), std::nullopt);  // none yet: start fresh
    EXPECT_EQ(sim::save_state(path, busy_state()), std::nullopt);
    EXPECT_EQ(sim::load_state(path), busy_state());
    EXPECT_EQ(sim::save_state(path, sim::ControllerModel{}.state()), std::nullopt);
    EXPECT_EQ(sim::load_state(path), sim::ControllerModel{}.state());
    // Only the state file is left: the temporary files were renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(StateFileOnDisk, RefusesAFileThatIsNoState) {
    const std::string path = dir_ + "/state";
    std::ofstream(path) << "root:x:0:0\n";
    EXPECT_THROW(sim::load_state(path), sim::StateRefused);
    EXPECT_THROW(sim::load_state(dir_), sim::StateRefused);
    EXPECT_NE(sim::save_state(dir_ + "/missing/state", busy_state()), std::nullopt);
}

}  // namespace

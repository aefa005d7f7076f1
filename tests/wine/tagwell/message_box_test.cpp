// What only the shipped DLL under Wine shows: the message boxes as MessageBoxA receives them,
// and that its ordinal imports reach the simulated reader from build/<target>/dist/sim/.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/reader_binding.h"
#include "tests/wine/common/message_recorder.h"
#include "tests/wine/tagwell/wine_paths.h"

namespace {

using platform::MessageId;
using reader_test::make_binding;

// Compares everything recorded since the binding was loaded, because load() clears the record and
// this function does not. A second call on the same binding would see the first call's boxes
// again. The size is asserted first so that boxes[i] stays in range; that assertion leaves only
// this helper, not the calling test.
void expect_boxes(const std::vector<MessageId>& ids) {
    const auto& boxes = wine_test::recorded_boxes();
    ASSERT_EQ(boxes.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(boxes[i].owner, nullptr) << i;
        EXPECT_EQ(boxes[i].text, platform::message(ids[i]).gbk) << i;
        EXPECT_EQ(boxes[i].caption, platform::caption().gbk) << i;
        EXPECT_EQ(boxes[i].type, static_cast<UINT>(MB_OK)) << i;
    }
}

TEST(TagwellUnderWine, UnpluggedReaderShowsTheConnectionBoxTwiceForLoadKey) {
    auto binding = make_binding();
    ASSERT_NE(binding, nullptr);
    binding->sim.reset();
    binding->sim.set_plugged(0);
    const unsigned char key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // A single call must produce both boxes.
    EXPECT_EQ(binding->tagwell.load_key(0, 0, 1, key), 1);
    expect_boxes({MessageId::ReaderConnectFailed, MessageId::ReaderConnectFailed});
}

TEST(TagwellUnderWine, CloseOfHandleZeroThatFailsShowsBothBoxesInOrder) {
    auto binding = make_binding();
    ASSERT_NE(binding, nullptr);
    binding->sim.reset();
    binding->sim.set_open_handle(0);
    binding->sim.fail_call(4, 1, 9);
    unsigned char info[30] = {};
    EXPECT_EQ(binding->tagwell.get_infor(0, info), 0);
    expect_boxes({MessageId::ReaderNotInitialised, MessageId::ReaderDisconnectFailed});
}

TEST(TagwellUnderWine, OrdinalImportsReachTheSimulatedReaderInSim) {
    auto binding = make_binding();
    ASSERT_NE(binding, nullptr);
    char path[MAX_PATH] = {};
    // GetModuleHandleA finds the copy already in the process and loads nothing, so the path is
    // that of the module in use. A return of 0 would mean failure.
    ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("mwrf32.dll"), path, MAX_PATH), 0U);
    // Windows paths ignore case, so the comparison does too.
    EXPECT_EQ(_stricmp(path, wine_paths::simulated_reader().c_str()), 0) << path;
    binding->sim.reset();
    unsigned char info[30] = {};
    EXPECT_EQ(binding->tagwell.get_infor(0, info), 0);
    // The log is read from the module the binding loaded, so the entries also show that the DLL's
    // calls arrived in that copy.
    EXPECT_EQ(binding->sim.log_size(), 5);
}

}  // namespace

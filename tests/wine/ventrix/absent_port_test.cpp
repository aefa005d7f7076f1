// The shipped Ventrix.dll, loaded as a host loads it, asked for a port that does not exist.
#include <gtest/gtest.h>
#include <windows.h>

#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/wine/common/message_recorder.h"

namespace {

using DelAllRcdFn = int(VENTRIX_CALL*)(int, int);

TEST(VentrixUnderWine, AbsentPortShowsTheOpenMessageAndFails) {
    HMODULE dll = LoadLibraryA("Ventrix.dll");
    ASSERT_NE(dll, nullptr);
    // Has to come before the failing call: a real message box would wait for a click and hang the
    // run.
    ASSERT_TRUE(wine_test::record_message_boxes(dll));
    auto del_all = reinterpret_cast<DelAllRcdFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "Pelmora_DelAllRcd")));
    ASSERT_NE(del_all, nullptr);

    wine_test::recorded_boxes().clear();
    // Port 250 is taken to be absent; 0 is the failure result.
    EXPECT_EQ(del_all(250, 1), 0);
    // front() below needs a box to exist, hence ASSERT; exactly one also rules out a repeated
    // message.
    ASSERT_EQ(wine_test::recorded_boxes().size(), 1U);
    const auto& box = wine_test::recorded_boxes().front();
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, platform::message(platform::MessageId::OpenPortFailed).gbk);
    EXPECT_EQ(box.caption, platform::caption().gbk);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
}

}  // namespace

/*
 * Converts each message's GBK text to UTF-8 with iconv and compares it with the UTF-8 text kept
 * beside it, except on Windows, and checks through a capture that showing a message reports its id
 * once.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/messages.h"
#include "tests/support/message_capture.h"

#if !defined(_WIN32)
#include <iconv.h>

namespace {

std::string gbk_to_utf8(const std::string& gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // iconv_open's failure value is (iconv_t)-1
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr)
    // Three bytes out for each byte in is enough: a two-byte GBK character takes at most three in
    // UTF-8. The unused end is cut off below.
    std::string out(gbk.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(gbk.data());
    std::size_t in_left = gbk.size();
    char* o = out.data();
    std::size_t out_left = out.size();
    const std::size_t rc = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    EXPECT_NE(rc, static_cast<std::size_t>(-1)) << "not valid GBK";
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace

TEST(Messages, EveryGbkTextIsTheUtf8TextConverted) {
    EXPECT_EQ(gbk_to_utf8(platform::caption().gbk), platform::caption().utf8);
    for (const auto& m : platform::all_messages()) {
        EXPECT_EQ(gbk_to_utf8(m.gbk), m.utf8) << m.utf8;
    }
}
#endif

TEST(Messages, ShowHandsTheTextToTheDisplayOnce) {
    test_support::MessageCapture shown;
    platform::show_message(platform::MessageId::RateZero);
    EXPECT_EQ(shown.take(), std::vector{platform::MessageId::RateZero});
}

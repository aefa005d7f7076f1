// Bytes in place of a reply: which are a device server's text or Telnet, and what of a text is
// quoted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/foreign_reply.h"
#include "controller/net/telnet_tally.h"

namespace {

using ventrix::ForeignReply;

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(ForeignReply, TellsTextAndTelnetFromAFrameOrNoise) {
    const struct {
        std::vector<std::uint8_t> in;
        ForeignReply kind;
    } cases[] = {
        {bytes("Device open failure: V"), ForeignReply::Text},
        {bytes("port in use\r\n"), ForeignReply::Text},
        {bytes("OK\r\n"), ForeignReply::None},      // too short to be words
        {bytes("\r\nabcdef"), ForeignReply::None},  // text starts with a character
        {bytes("abcd\x01"
               "efg"),
         ForeignReply::None},
        {{0x96, 0x34, 0x55, 0x22, 0xFF, 0x01}, ForeignReply::None},  // a frame
        {{0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03}, ForeignReply::Telnet},
        {{0xFF, 0xFA, 0x2C, 0x6B}, ForeignReply::Telnet},
        {{0xFF, 0xF1}, ForeignReply::None},  // NOP alone: no negotiation
        {{}, ForeignReply::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ventrix::classify_foreign(c.in.data(), c.in.size()), c.kind)
            << std::string(c.in.begin(), c.in.end());
    }
}

TEST(ForeignReply, QuotesTheFirstLineAndSaysWhenItMayGoOn) {
    const std::vector<std::uint8_t> whole = bytes("Device open failure: Value\r\nmore");
    const ventrix::Quote q = ventrix::quote_of(whole.data(), whole.size());
    EXPECT_EQ(q.length, std::string("Device open failure: Value").size());
    EXPECT_FALSE(q.cut);
    const std::vector<std::uint8_t> cut = bytes("Device open failure: V");
    EXPECT_TRUE(ventrix::quote_of(cut.data(), cut.size()).cut);  // no line end came
    const std::vector<std::uint8_t> long_line(400, 'x');
    const ventrix::Quote l = ventrix::quote_of(long_line.data(), long_line.size());
    EXPECT_EQ(l.length, ventrix::kQuoteSize);
    EXPECT_TRUE(l.cut);
}

// A flood of a few kinds leaves a line for each kind and one count of the rest; a server that
// invents ever new commands fills the kinds once, then is only counted.
TEST(TelnetTally, WritesEachKindOnceAndCountsTheRest) {
    using ventrix::telnet::Command;
    ventrix::telnet::Tally tally;
    const Command nop{241, 0, {}, 0};
    const Command will{ventrix::telnet::kWill, ventrix::telnet::kBinary, {}, 0};
    int written = 0;
    for (int i = 0; i < 1000; ++i) {
        written += tally.first_of_kind(nop) ? 1 : 0;
        written += tally.first_of_kind(will) ? 1 : 0;
    }
    for (int option = 0; option < 256; ++option) {
        written += tally.first_of_kind(
                       Command{ventrix::telnet::kDo, static_cast<std::uint8_t>(option), {}, 0})
                       ? 1
                       : 0;
    }
    EXPECT_EQ(written, 16);
    platform::TraceText text;
    tally.describe_unwritten(text);
    EXPECT_STREQ(text.c_str(),
                 "NOP 999 more times, WILL BINARY 999 more times; 242 commands of further kinds");
}

}  // namespace

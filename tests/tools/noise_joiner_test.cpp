// Noise arriving a byte at a time, as the monitor sees it at the line's speed, comes out as one
// stretch per direction, in its place among the frames.
#include "tools/ventrix/noise_joiner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/frame_text.h"

namespace {

using decoder::DecodedFrame;
using decoder::FrameDecoder;
using decoder::FrameDirection;

const std::vector<std::uint8_t> kRequest = {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x38,
                                            0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83};
const std::vector<std::uint8_t> kReply = {0x96, 0x34, 0x55, 0x22, 0xFF, 0x01,
                                          0x38, 0x01, 0x00, 0x00, 0x00, 0x83};

// Feeds each byte by itself, a millisecond apart, and returns the lines that come out.
std::vector<std::string> bytewise(
    const std::vector<std::pair<FrameDirection, std::vector<std::uint8_t>>>& parts) {
    FrameDecoder decoder;
    ventrix_cli::NoiseJoiner joiner;
    std::vector<std::string> lines;
    auto keep = [&lines](const std::vector<DecodedFrame>& frames) {
        for (const DecodedFrame& f : frames) {
            lines.push_back(decoder::format_frame_line(f));
        }
    };
    std::int64_t t = 0;
    for (const auto& [direction, bytes] : parts) {
        for (const std::uint8_t b : bytes) {
            keep(joiner.pass(decoder.feed(direction, std::span(&b, 1), t += 1000)));
        }
    }
    keep(joiner.pass(decoder.flush_all()));
    keep(joiner.flush());
    return lines;
}

bool starts(const std::string& line, const std::string& start) {
    return line.rfind(start, 0) == 0;
}

TEST(NoiseJoiner, NoiseByteByByteIsOneStretchBeforeTheFrame) {
    std::vector<std::uint8_t> noisy_reply = {0x00, 0x11, 0x22};
    noisy_reply.insert(noisy_reply.end(), kReply.begin(), kReply.end());
    const auto lines = bytewise({{FrameDirection::Request, kRequest},
                                 {FrameDirection::Reply, noisy_reply},
                                 {FrameDirection::Request, {0x01, 0x02}}});
    ASSERT_EQ(lines.size(), 4U) << ::testing::PrintToString(lines);
    EXPECT_TRUE(starts(lines[0], "0.001 request Pelmora_DelAllRcd")) << lines[0];
    EXPECT_TRUE(starts(lines[1], "0.015 reply noise, 3 bytes | 00 11 22")) << lines[1];
    EXPECT_TRUE(starts(lines[2], "0.018 reply Pelmora_DelAllRcd")) << lines[2];
    // Noise in the other direction is a stretch of its own, held until the input ends.
    EXPECT_TRUE(starts(lines[3], "0.030 request noise, 2 bytes | 01 02")) << lines[3];
}

TEST(NoiseJoiner, NoiseInTwoDirectionsIsNotJoined) {
    const auto lines = bytewise({{FrameDirection::Request, {0x01, 0x02}},
                                 {FrameDirection::Reply, {0x03}},
                                 {FrameDirection::Request, {0x04}}});
    ASSERT_EQ(lines.size(), 3U) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("request noise, 2 bytes | 01 02"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("reply noise, 1 byte | 03"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("request noise, 1 byte | 04"), std::string::npos) << lines[2];
}

}  // namespace

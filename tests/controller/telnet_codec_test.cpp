#include "controller/telnet_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace {

namespace telnet = ventrix::telnet;
using test_support::Bytes;
using test_support::hex;

struct Decoded {
    Bytes data;
    std::vector<std::string> commands;  // in words
};

// Feeds the stream in pieces of the given size.
Decoded decode(const Bytes& stream, std::size_t piece) {
    telnet::Decoder decoder;
    Decoded out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        for (std::size_t i = at; i < std::min(stream.size(), at + piece); ++i) {
            switch (decoder.feed(stream[i])) {
                case telnet::Decoder::Got::Data:
                    out.data.push_back(decoder.data());
                    break;
                case telnet::Decoder::Got::Command: {
                    platform::TraceText t;
                    telnet::describe(decoder.command(), t);
                    out.commands.emplace_back(t.c_str());
                    break;
                }
                case telnet::Decoder::Got::Nothing:
                    break;
            }
        }
    }
    return out;
}

TEST(TelnetCodec, EscapeDoublesEveryIacAndDecodingUndoesIt) {
    const Bytes frame = {0x96, 0xFF, 0x01, 0xFF, 0xFF, 0x83};
    Bytes escaped(frame.size() * 2);
    escaped.resize(telnet::escape(frame.data(), frame.size(), escaped.data()));
    EXPECT_EQ(hex(escaped), "96 FF FF 01 FF FF FF FF 83");
    for (std::size_t piece : {1U, 2U, 3U, 64U}) {
        const Decoded d = decode(escaped, piece);
        EXPECT_EQ(d.data, frame) << piece;
        EXPECT_TRUE(d.commands.empty()) << piece;
    }
}

// Commands between data bytes are taken out whole wherever the reads split them.
TEST(TelnetCodec, CommandsInTheMiddleOfDataAreTakenOut) {
    const Bytes stream = {0x96, 0xFF, 0xF1,                                // NOP
                          0x01, 0xFF, 0xFB, 0x00,                          // WILL BINARY
                          0xFF, 0xFF,                                      // data FF
                          0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x25,        // SB COM-PORT baud 9600
                          0x80, 0xFF, 0xF0,                                //   (server) IAC SE
                          0xFF, 0xFA, 0x2C, 0x6F, 0xFF, 0xFF, 0xFF, 0xF0,  // mask FF escaped
                          0x83};
    for (std::size_t piece : {1U, 2U, 5U, 100U}) {
        const Decoded d = decode(stream, piece);
        EXPECT_EQ(hex(d.data), "96 01 FF 83") << piece;
        ASSERT_EQ(d.commands.size(), 4U) << piece;
        EXPECT_EQ(d.commands[0], "NOP");
        EXPECT_EQ(d.commands[1], "WILL BINARY");
        EXPECT_EQ(d.commands[2], "COM-PORT-OPTION baud rate 9600 (server)");
        EXPECT_EQ(d.commands[3], "COM-PORT-OPTION modem state mask 255 (server)");
    }
}

TEST(TelnetCodec, OverlongSubnegotiationIsCutNotOverrun) {
    Bytes stream(504, 'x');
    const Bytes head = {0xFF, 0xFA, 0x2C, 0x00};
    const Bytes tail = {0xFF, 0xF0, 0x42};
    std::copy(head.begin(), head.end(), stream.begin());
    stream.insert(stream.end(), tail.begin(), tail.end());
    const Decoded d = decode(stream, 7);
    ASSERT_EQ(d.commands.size(), 1U);
    EXPECT_EQ(d.commands[0].substr(0, 27), "COM-PORT-OPTION signature \"");
    EXPECT_EQ(hex(d.data), "42");
}

// The client asks for binary both ways, suppress-go-ahead and COM-PORT-OPTION, then sets
// 9600 8N1 without flow control and purges what the server's line received, all before its
// first data byte.
TEST(TelnetCodec, ClientGreetingAsksForOptionsAndSetsTheLine) {
    telnet::Options options;
    Bytes greeting(telnet::kGreetingSize);
    greeting.resize(telnet::client_greeting(options, greeting.data()));
    EXPECT_EQ(hex(greeting),
              "FF FB 00 FF FD 00 FF FB 03 FF FD 03 FF FB 2C "
              "FF FA 2C 01 00 00 25 80 FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 "
              "FF FA 2C 04 01 FF F0 FF FA 2C 05 01 FF F0 FF FA 2C 0C 01 FF F0");
    const Decoded d = decode(greeting, 1);
    EXPECT_TRUE(d.data.empty());
    EXPECT_EQ(d.commands[5], "COM-PORT-OPTION baud rate 9600 (client)");
    EXPECT_EQ(d.commands[7], "COM-PORT-OPTION parity none (client)");
    EXPECT_EQ(d.commands[9], "COM-PORT-OPTION control no flow control (client)");
    EXPECT_EQ(d.commands[10], "COM-PORT-OPTION purge of what the line received (client)");
}

// The client's wait before its request ends once the server has answered every line setting
// and the purge of what its line received, whatever else it says meanwhile.
TEST(TelnetCodec, TheGreetingIsAnsweredOnceEverySettingAndThePurgeAre) {
    telnet::Options options;
    Bytes greeting(telnet::kGreetingSize);
    greeting.resize(telnet::client_greeting(options, greeting.data()));
    // The server's answers: each COM-PORT-OPTION command + 100, its value echoed.
    Bytes answers;
    for (std::size_t i = 0; i + 1 < greeting.size(); ++i) {
        if (greeting[i] == telnet::kSb) {
            const std::size_t end =
                std::find(greeting.begin() + i, greeting.end(), 0xF0) - greeting.begin();
            Bytes sub(greeting.begin() + i - 1, greeting.begin() + end + 1);
            sub[3] += telnet::kServerOffset;
            answers.insert(answers.end(), sub.begin(), sub.end());
        }
    }
    const Bytes purge_answer(answers.end() - 7, answers.end());
    const Bytes settings(answers.begin(), answers.end() - 7);
    const Bytes purged_sent = {0xFF, 0xFA, 0x2C, 0x70, 0x02, 0xFF, 0xF0};  // what it was to send
    const Bytes modem_state = {0xFF, 0xFA, 0x2C, 0x6B, 0x00, 0xFF, 0xF0};
    const struct {
        const char* what;
        std::vector<Bytes> pieces;
        bool all;
        bool purged;
    } cases[] = {
        {"every answer", {settings, modem_state, purge_answer}, true, true},
        {"purge first, as ser2net answers", {purge_answer, settings}, true, true},
        {"the settings only", {settings, modem_state}, false, false},
        {"the purge only", {purge_answer}, false, true},
        {"another purge", {settings, purged_sent}, false, false},
        {"the client's own greeting", {greeting}, false, false},
    };
    for (const auto& c : cases) {
        telnet::Decoder decoder;
        telnet::GreetingAnswers greeted;
        for (const Bytes& piece : c.pieces) {
            for (const std::uint8_t b : piece) {
                if (decoder.feed(b) == telnet::Decoder::Got::Command) {
                    greeted.take(decoder.command());
                }
            }
        }
        EXPECT_EQ(greeted.all(), c.all) << c.what;
        EXPECT_EQ(greeted.purged(), c.purged) << c.what;
    }
}

// What a client answers after its greeting: acknowledgements of its own requests are not
// answered again, offers it does not take part in are refused, refusals are noted.
TEST(TelnetCodec, NegotiationAnswersNeverAcknowledgeAStateAlreadyHeld) {
    telnet::Options options;
    Bytes scratch(telnet::kGreetingSize);
    telnet::client_greeting(options, scratch.data());
    const struct {
        std::uint8_t verb;
        std::uint8_t option;
        const char* answer;
    } steps[] = {
        {telnet::kDo, telnet::kBinary, ""},             // acknowledges our WILL
        {telnet::kWill, telnet::kBinary, ""},           // acknowledges our DO
        {telnet::kWill, 1, "FF FE 01"},                 // ECHO offered: refused
        {telnet::kDo, 24, "FF FC 18"},                  // terminal type asked: refused
        {telnet::kWont, 1, ""},                         // already off
        {telnet::kDont, telnet::kComPort, ""},          // our request refused
        {telnet::kDont, telnet::kBinary, "FF FC 00"},   // was on: acknowledge the change
        {telnet::kDo, telnet::kBinary, "FF FB 00"},     // asked again: agree again
        {telnet::kWont, telnet::kSuppressGoAhead, ""},  // refuses our DO
    };
    for (const auto& s : steps) {
        std::uint8_t out[3] = {};
        const std::size_t n = options.answer(s.verb, s.option, out);
        EXPECT_EQ(hex(Bytes(out, out + n)), s.answer) << int(s.verb) << " " << int(s.option);
    }
    EXPECT_TRUE(options.refused_ours(telnet::kComPort));
    EXPECT_FALSE(options.refused_ours(telnet::kBinary));
    EXPECT_TRUE(options.ours_on(telnet::kBinary));
    EXPECT_TRUE(options.peers_on(telnet::kBinary));
    EXPECT_FALSE(options.peers_on(telnet::kSuppressGoAhead));
}

}  // namespace

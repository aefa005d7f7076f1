#include "controller/net/connect_purge.h"

#include <gtest/gtest.h>

#include "tests/support/bytes.h"

namespace {

using test_support::Bytes;
using ventrix::PortScheme;
namespace net = ventrix::net;

// The wait closes once no data has arrived for the quiet time, which grows with the
// connect's round trip; Telnet keeps it open a while after the last command; never past the
// longest.
TEST(PurgeWindow, ClosesWhenQuietForLongEnoughAndNeverAfterTheLongest) {
    const net::PurgeWindow local(0.1);
    EXPECT_EQ(local.wait_ms(0), net::kPurgeQuietMs + 1);  // 20.2 ms, rounded up
    EXPECT_EQ(local.wait_ms(net::kPurgeQuietMs + 0.2), 0);

    net::PurgeWindow talking(0.0);
    talking.data_arrived(15.0);
    EXPECT_EQ(talking.wait_ms(30.0), 5);  // the quiet time runs from the last data
    talking.data_arrived(net::kPurgeLongestMs - 5.0);
    EXPECT_EQ(talking.wait_ms(net::kPurgeLongestMs - 5.0), 5);
    EXPECT_EQ(talking.wait_ms(net::kPurgeLongestMs), 0);

    net::PurgeWindow negotiating(0.0);
    negotiating.telnet_arrived(10.0);  // open until kPurgeAfterTelnetMs after the last Telnet
    EXPECT_EQ(negotiating.wait_ms(10.0), net::kPurgeAfterTelnetMs);
    negotiating.telnet_arrived(net::kPurgeQuietMs - 1.0);
    EXPECT_EQ(negotiating.wait_ms(net::kPurgeQuietMs), net::kPurgeAfterTelnetMs - 1);

    const net::PurgeWindow remote(40.0);  // bytes come one round trip after the connect
    EXPECT_EQ(remote.wait_ms(net::kPurgeQuietMs + 79.0), 1);
    const net::PurgeWindow far(400.0);
    EXPECT_EQ(far.wait_ms(0), net::kPurgeLongestMs);
}

// A late reply (or any piece of one) is dropped; what the device server says itself goes to
// the read, where the call fails with it.
TEST(ServerTalk, IsTheServersWordsOrTelnetOnARawPortNeverAFrame) {
    const Bytes frame = {0x96, 0x34, 0x55, 0x22, 0xFF, 0x01, 0x32};
    const Bytes tail = {0x0D, 0x03, 0xB6, 0x02, 0x01, 0x4F, 0x01, 0xA0, 0x83};
    const Bytes words = {'D', 'e', 'v', 'i', 'c', 'e', ' ', 'o', 'p', 'e', 'n'};
    const Bytes negotiation = {0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03};
    const Bytes doubled_ff = {0xFF, 0xFF, 0x01};
    const struct {
        const char* what;
        const Bytes& bytes;
        PortScheme scheme;
        bool ended;
        bool talk;
    } cases[] = {
        {"a late reply", frame, PortScheme::Tcp, false, false},
        {"a late reply, then the server closed", frame, PortScheme::Tcp, true, false},
        {"the end of a late reply", tail, PortScheme::Rfc2217, false, false},
        {"words, then the server closed", words, PortScheme::Tcp, true, true},
        {"words, then the server closed (Telnet)", words, PortScheme::Rfc2217, true, true},
        {"words on an open connection", words, PortScheme::Tcp, false, false},
        {"Telnet on a raw port", negotiation, PortScheme::Tcp, false, true},
        {"a data byte FF on a raw port", doubled_ff, PortScheme::Tcp, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::server_talk(c.scheme, c.ended, c.bytes.data(), c.bytes.size()), c.talk)
            << c.what;
    }
    EXPECT_FALSE(net::server_talk(PortScheme::Tcp, true, nullptr, 0));
}

}  // namespace

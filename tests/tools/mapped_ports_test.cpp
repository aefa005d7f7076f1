// `ventrix-cli ports` on a VENTRIX_PORTS map: every mapped port with its endpoint, and every
// refused entry, wherever it stands, with the parser's reason.
#include "tools/ventrix/mapped_ports.h"

#include <gtest/gtest.h>

#include "controller/port_map.h"

#include <string>
#include <vector>

namespace {

using ventrix_cli::mapped_ports;
using Lines = std::vector<std::string>;
using ventrix::MapRefusal;

// The entry in quotes and the parser's own words for why it was refused.
std::string refused(const char* entry, MapRefusal why) {
    return std::string("'") + entry + "': " + ventrix::refusal_words(why);
}

TEST(MappedPorts, NothingSetMapsNothing) {
    for (const char* map : {static_cast<const char*>(nullptr), "", " ; ;"}) {
        const auto found = mapped_ports(map);
        EXPECT_TRUE(found.mapped.empty() && found.refused.empty()) << (map ? map : "null");
    }
}

TEST(MappedPorts, MappedPortsByNumberAndEveryRefusedEntryWithItsReason) {
    const auto found = mapped_ports(
        "COM12=rfc2217://[::1]:4001; COM3 = tcp://10.1.2.30:4001;COM4=ftp://x:1;"
        "COM7=tcp://h:1;COM7=tcp://h:2;stray;COM0=tcp://a:1;COM300=tcp://a:1;COM999=tcp://b:1;"
        "COM9=tcp://h");
    EXPECT_EQ(found.mapped,
              (Lines{"COM3 -> tcp://10.1.2.30:4001", "COM12 -> rfc2217://[::1]:4001"}));
    EXPECT_EQ(found.refused, (Lines{refused("COM0=tcp://a:1", MapRefusal::ComOutOfRange),
                                    refused("COM4=ftp://x:1", MapRefusal::UnknownScheme),
                                    refused("COM7=tcp://h:2", MapRefusal::SameComTwice),
                                    refused("COM9=tcp://h", MapRefusal::NoPort),
                                    refused("COM300=tcp://a:1", MapRefusal::ComOutOfRange),
                                    refused("COM999=tcp://b:1", MapRefusal::ComOutOfRange),
                                    refused("stray", MapRefusal::NotComName)}));
}

}  // namespace

/*
 * Checks that a port number becomes COM and its decimal text when that text has at most six
 * characters, sign included, and that a longer one is refused without writing past the buffer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "controller/com_port.h"

namespace {

TEST(PortName, DecimalTextBehindCom) {
    const struct {
        int port;
        const char* name;
    } fits[] = {{0, "COM0"},   {3, "COM3"},           {12, "COM12"},
                {-1, "COM-1"}, {-99999, "COM-99999"}, {999999, "COM999999"}};
    for (const auto& c : fits) {
        char name[ventrix::kPortNameSize];
        // Stops the test on failure, since the name is read up to its terminator below.
        ASSERT_TRUE(ventrix::format_port_name(c.port, name)) << c.port;
        EXPECT_EQ(std::string(name), c.name);
    }
}

TEST(PortName, TextLongerThanSixCharactersDoesNotFit) {
    for (int port : {1000000, -100000, INT_MAX, INT_MIN}) {
        char name[ventrix::kPortNameSize + 4];
        std::fill(std::begin(name), std::end(name), '#');
        // The function sees only the first part of the array, so a write beyond it would replace a
        // '#' in the four guard bytes.
        auto& exact = reinterpret_cast<char(&)[ventrix::kPortNameSize]>(name);
        EXPECT_FALSE(ventrix::format_port_name(port, exact)) << port;
        // nothing written past the name buffer
        for (std::size_t i = ventrix::kPortNameSize; i < sizeof name; ++i) {
            EXPECT_EQ(name[i], '#');
        }
    }
}

}  // namespace

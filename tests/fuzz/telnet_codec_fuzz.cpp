// Fuzzing of the Telnet codec: any received stream decodes without reading past its input or
// overrunning a subnegotiation, and the data bytes of any stream, escaped and fed back, come
// out exactly as they went in with no command among them. Negotiation answers stay within
// their three bytes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controller/telnet_codec.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "telnet_codec_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace telnet = ventrix::telnet;
    telnet::Decoder decoder;
    telnet::Options options;
    std::vector<std::uint8_t> received;
    for (std::size_t i = 0; i < size; ++i) {
        const telnet::Decoder::Got got = decoder.feed(data[i]);
        if (got == telnet::Decoder::Got::Data) {
            received.push_back(decoder.data());
        } else if (got == telnet::Decoder::Got::Command) {
            const telnet::Command& c = decoder.command();
            require(c.sub_length <= telnet::Command::kSubSize, "subnegotiation overrun");
            std::uint8_t answer[3];
            require(options.answer(c.verb, c.option, answer) <= 3, "answer too long");
            platform::TraceText words;
            telnet::describe(c, words);
        }
    }
    std::vector<std::uint8_t> escaped(received.size() * 2);
    escaped.resize(telnet::escape(received.data(), received.size(), escaped.data()));
    telnet::Decoder again;
    std::vector<std::uint8_t> back;
    for (const std::uint8_t b : escaped) {
        const telnet::Decoder::Got got = again.feed(b);
        require(got != telnet::Decoder::Got::Command, "a command out of escaped data");
        if (got == telnet::Decoder::Got::Data) {
            back.push_back(again.data());
        }
    }
    require(back == received, "escaped data did not come back as it went in");
    return 0;
}

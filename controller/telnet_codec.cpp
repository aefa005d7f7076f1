#include "controller/telnet_codec.h"

#include <iterator>

namespace ventrix::telnet {
namespace {

// The position here is the index into us_ and him_, so the number of entries must match
// Options::kTracked; a longer list would index past both arrays.
constexpr std::uint8_t kTrackedOptions[] = {kBinary, kSuppressGoAhead, kComPort};

// Writes one negotiation and returns its length, so callers can return it or add it to their
// offset.
std::size_t put3(std::uint8_t verb, std::uint8_t option, std::uint8_t* out) {
    out[0] = kIac;
    out[1] = verb;
    out[2] = option;
    return 3;
}

// Returns null for a verb without a name here, kSb included; describe handles subnegotiations
// before it asks.
const char* verb_name(std::uint8_t verb) {
    switch (verb) {
        case kWill:
            return "WILL";
        case kWont:
            return "WONT";
        case kDo:
            return "DO";
        case kDont:
            return "DONT";
        case 241:
            return "NOP";
        case 242:
            return "DATA-MARK";
        case 243:
            return "BREAK";
        case 244:
            return "INTERRUPT";
        case 245:
            return "ABORT-OUTPUT";
        case 246:
            return "ARE-YOU-THERE";
        case 247:
            return "ERASE-CHARACTER";
        case 248:
            return "ERASE-LINE";
        case 249:
            return "GO-AHEAD";
        default:
            return nullptr;
    }
}

void option_name(std::uint8_t option, platform::TraceText& out) {
    switch (option) {
        case kBinary:
            out.add("BINARY");
            return;
        case 1:
            out.add("ECHO");
            return;
        case kSuppressGoAhead:
            out.add("SUPPRESS-GO-AHEAD");
            return;
        case kComPort:
            out.add("COM-PORT-OPTION");
            return;
        default:
            out.add("option ").number(option);
    }
}

struct ComName {
    ComCommand code;
    const char* words;
};
// Searched by code, so the order is free. A code without an entry is traced by number.
constexpr ComName kComNames[] = {
    {ComCommand::Signature, "signature"},
    {ComCommand::SetBaudRate, "baud rate"},
    {ComCommand::SetDataSize, "data bits"},
    {ComCommand::SetParity, "parity"},
    {ComCommand::SetStopSize, "stop bits"},
    {ComCommand::SetControl, "control"},
    {ComCommand::NotifyLineState, "line state"},
    {ComCommand::NotifyModemState, "modem state"},
    {ComCommand::FlowControlSuspend, "flow control suspend"},
    {ComCommand::FlowControlResume, "flow control resume"},
    {ComCommand::SetLineStateMask, "line state mask"},
    {ComCommand::SetModemStateMask, "modem state mask"},
    {ComCommand::PurgeData, "purge"},
};

constexpr const char* kParityWords[] = {"asked", "none", "odd", "even", "mark", "space"};
constexpr const char* kPurgeWords[] = {nullptr, "of what the line received",
                                       "of what waits to be sent", "of both"};

void com_value(ComCommand code, const std::uint8_t* value, std::size_t count,
               platform::TraceText& out) {
    if (code == ComCommand::SetBaudRate && count == 4) {
        const unsigned long baud = (static_cast<unsigned long>(value[0]) << 24) |
                                   (static_cast<unsigned long>(value[1]) << 16) |
                                   (static_cast<unsigned long>(value[2]) << 8) | value[3];
        out.add(" ").number(static_cast<long long>(baud));
    } else if (code == ComCommand::SetParity && count == 1 && value[0] < std::size(kParityWords)) {
        out.add(" ").add(kParityWords[value[0]]);
    } else if (code == ComCommand::PurgeData && count == 1 && value[0] >= 1 &&
               value[0] < std::size(kPurgeWords)) {
        out.add(" ").add(kPurgeWords[value[0]]);
    } else if (code == ComCommand::SetControl && count == 1 && value[0] == 1) {
        out.add(" no flow control");
    } else if (code == ComCommand::Signature) {
        out.add(" \"").add(reinterpret_cast<const char*>(value), count).add("\"");
    } else if (count == 1) {
        out.add(" ").number(value[0]);
    } else if (count > 0) {
        out.add(" ").hex(value, count);
    }
}

void describe_com_port(const Command& command, platform::TraceText& out) {
    out.add("COM-PORT-OPTION");
    // sub[0] repeats the option byte and sub[1] is the command, so fewer than two bytes means that
    // no command came.
    if (command.sub_length < 2) {
        out.add(" (empty)");
        return;
    }
    const std::uint8_t raw = command.sub[1];
    // A server adds 100 to the command it answers: 101 is baud rate from the server, 1 the same
    // command from a client.
    const bool server = raw >= kServerOffset;
    const auto code = static_cast<ComCommand>(server ? raw - kServerOffset : raw);
    const ComName* name = nullptr;
    for (const ComName& n : kComNames) {
        if (n.code == code) {
            name = &n;
        }
    }
    out.add(" ");
    if (name == nullptr) {
        // Prints the byte as received, without taking off the offset: an unknown 120 reads
        // "command 120".
        out.add("command ").number(raw);
        return;
    }
    out.add(name->words);
    com_value(code, command.sub + 2, command.sub_length - 2, out);
    out.add(server ? " (server)" : " (client)");
}

}  // namespace

// Turns 01 FF 02 into 01 FF FF 02, so the receiver can't take a data byte for the start of a
// command. out must not overlap data, since output can run ahead of input.
std::size_t escape(const std::uint8_t* data, std::size_t count, std::uint8_t* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[n++] = data[i];
        if (data[i] == kIac) {
            out[n++] = kIac;
        }
    }
    return n;
}

// Keeps its place between calls in state_. FF FA 2C 65 00 00 25 80 FF F0 gives Nothing nine times,
// then Command, with sub holding the six bytes 2C to 80. Read data() or command() before feeding
// on, because later bytes overwrite them.
Decoder::Got Decoder::feed(std::uint8_t byte) {
    switch (state_) {
        case State::Data:
            if (byte == kIac) {
                state_ = State::Iac;
                return Got::Nothing;
            }
            data_ = byte;
            return Got::Data;
        case State::Iac:
            // Set in advance because a doubled IAC and a two-byte command both end here;
            // negotiations and subnegotiations replace it below.
            state_ = State::Data;
            if (byte == kIac) {
                data_ = byte;
                return Got::Data;
            }
            // Clears the option and subnegotiation bytes left by the previous command.
            command_ = Command{};
            command_.verb = byte;
            // WILL, WONT, DO and DONT are the consecutive values 251 to 254; like SB, they are
            // followed by an option byte.
            if (byte == kSb || (byte >= kWill && byte <= kDont)) {
                state_ = State::Option;
                return Got::Nothing;
            }
            return Got::Command;
        case State::Option:
            command_.option = byte;
            if (command_.verb == kSb) {
                // The option is stored as the first byte of sub too, so sub_length counts it and
                // the payload starts at sub[1].
                command_.sub[0] = byte;
                command_.sub_length = 1;
                state_ = State::Sub;
                return Got::Nothing;
            }
            state_ = State::Data;
            return Got::Command;
        case State::Sub:
        case State::SubIac:
            if (state_ == State::Sub && byte == kIac) {
                state_ = State::SubIac;
                return Got::Nothing;
            }
            if (state_ == State::SubIac && byte != kIac) {
                // IAC SE ends it; any other command after IAC ends it too, cut.
                state_ = State::Data;
                return Got::Command;
            }
            // Reached by a plain byte, or by the second IAC of a pair, which stands for one 0xFF
            // in the payload. Going back to Sub covers both.
            state_ = State::Sub;
            // Bytes past the 32 kept are dropped, but reading goes on, so the end is still
            // recognised and what follows isn't mistaken for data.
            if (command_.sub_length < Command::kSubSize) {
                command_.sub[command_.sub_length++] = byte;
            }
            return Got::Nothing;
    }
    return Got::Nothing;
}

// Returns -1 for an untracked option; callers must test for it before indexing.
int Options::slot(std::uint8_t option) {
    for (std::size_t i = 0; i < std::size(kTrackedOptions); ++i) {
        if (kTrackedOptions[i] == option) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Options::State Options::state(const State (&side)[kTracked], std::uint8_t option) {
    const int i = slot(option);
    return i < 0 ? State::Off : side[i];
}

// True after a request of ours was met with DONT. An option that was never asked for, or was on
// and then switched off, reads as Off.
bool Options::refused_ours(std::uint8_t option) const {
    return state(us_, option) == State::Refused;
}

// verb is kWill for our side or kDo for the peer's. An untracked option is sent but not recorded,
// so react would answer the peer's consent with a refusal.
std::size_t Options::request(std::uint8_t verb, std::uint8_t option, std::uint8_t* out) {
    const int i = slot(option);
    if (i >= 0) {
        (verb == kWill ? us_ : him_)[i] = State::Asked;
    }
    return put3(verb, option, out);
}

// Applies a peer's message to one side and replies just when the state changes without our having
// asked. If we sent WILL 44, DO 44 moves Asked to On in silence and DONT 44 moves it to Refused in
// silence. An unasked DO 44 from Off is answered with WILL 44.
std::size_t Options::react(State (&side)[kTracked], std::uint8_t option, bool enable,
                           std::uint8_t yes, std::uint8_t no, std::uint8_t* out) {
    const int i = slot(option);
    if (i < 0) {
        return enable ? put3(no, option, out) : 0;  // untracked options stay off
    }
    State& s = side[i];
    if (enable) {
        // With Asked, the message is the reply to our request; with On, it repeats what is already
        // agreed. Replying to either could keep both sides acknowledging each other forever.
        const bool acknowledged = s == State::On || s == State::Asked;
        s = State::On;
        return acknowledged ? 0 : put3(yes, option, out);
    }
    if (s == State::Asked) {
        s = State::Refused;
        return 0;
    }
    // Leaving On is confirmed once. A repeated refusal finds Off or Refused, changes nothing and
    // gets no reply, so Refused stays visible to refused_ours.
    const bool was_on = s == State::On;
    if (was_on) {
        s = State::Off;
    }
    return was_on ? put3(no, option, out) : 0;
}

// WILL and WONT speak of the peer's side, so they change him_ and are answered with DO or DONT. DO
// and DONT speak of ours, change us_ and are answered with WILL or WONT.
std::size_t Options::answer(std::uint8_t verb, std::uint8_t option, std::uint8_t* out) {
    switch (verb) {
        case kWill:
        case kWont:
            return react(him_, option, verb == kWill, kDo, kDont, out);
        case kDo:
        case kDont:
            return react(us_, option, verb == kDo, kWill, kWont, out);
        default:
            return 0;
    }
}

// The framing bytes are written as they are, while code and value go through escape, so a 0xFF
// inside can't end the block early. At worst the output is 2 * count + 9 bytes less 2, that is 7
// for framing and a doubled code plus the doubled value.
std::size_t com_port_sub(std::uint8_t code, const std::uint8_t* value, std::size_t count,
                         std::uint8_t* out) {
    std::size_t n = 0;
    out[n++] = kIac;
    out[n++] = kSb;
    out[n++] = kComPort;
    n += escape(&code, 1, out + n);
    n += escape(value, count, out + n);
    out[n++] = kIac;
    out[n++] = kSe;
    return n;
}

std::size_t client_greeting(Options& options, std::uint8_t* out) {
    struct Ask {
        std::uint8_t verb;
        std::uint8_t option;
    };
    constexpr Ask kAsks[] = {{kWill, kBinary},
                             {kDo, kBinary},
                             {kWill, kSuppressGoAhead},
                             {kDo, kSuppressGoAhead},
                             {kWill, kComPort}};
    std::size_t n = 0;
    for (const Ask& a : kAsks) {
        n += options.request(a.verb, a.option, out + n);
    }
    constexpr std::uint8_t kBaud9600[] = {0x00, 0x00, 0x25, 0x80};
    constexpr std::uint8_t kEightBits = 8;
    constexpr std::uint8_t kNoParity = 1;
    constexpr std::uint8_t kOneStopBit = 1;
    constexpr std::uint8_t kNoFlowControl = 1;
    const auto code = [](ComCommand c) { return static_cast<std::uint8_t>(c); };
    n += com_port_sub(code(ComCommand::SetBaudRate), kBaud9600, sizeof kBaud9600, out + n);
    n += com_port_sub(code(ComCommand::SetDataSize), &kEightBits, 1, out + n);
    n += com_port_sub(code(ComCommand::SetParity), &kNoParity, 1, out + n);
    n += com_port_sub(code(ComCommand::SetStopSize), &kOneStopBit, 1, out + n);
    n += com_port_sub(code(ComCommand::SetControl), &kNoFlowControl, 1, out + n);
    n += com_port_sub(code(ComCommand::PurgeData), &kPurgeReceived, 1, out + n);
    return n;
}

void GreetingAnswers::take(const Command& command) {
    if (command.verb != kSb || command.option != kComPort || command.sub_length < 2 ||
        command.sub[1] < kServerOffset) {
        return;
    }
    const unsigned code = command.sub[1] - kServerOffset;
    const bool purge_of_the_line = code != static_cast<unsigned>(ComCommand::PurgeData) ||
                                   (command.sub_length == 3 && command.sub[2] == kPurgeReceived);
    if (code < 32 && purge_of_the_line) {
        answered_ |= (1U << code) & kAll;
    }
}

void describe(const Command& command, platform::TraceText& out) {
    if (command.verb == kSb) {
        if (command.option == kComPort) {
            describe_com_port(command, out);
            return;
        }
        out.add("subnegotiation of ");
        option_name(command.option, out);
        return;
    }
    // Subnegotiations have returned by now. A verb without a name, such as 239, reads "command
    // 239".
    const char* verb = verb_name(command.verb);
    if (verb == nullptr) {
        out.add("command ").number(command.verb);
        return;
    }
    out.add(verb);
    // The option byte is filled in for these four verbs; after a two-byte command it is still 0
    // and would read as BINARY.
    if (command.verb >= kWill && command.verb <= kDont) {
        out.add(" ");
        option_name(command.option, out);
    }
}

}  // namespace ventrix::telnet

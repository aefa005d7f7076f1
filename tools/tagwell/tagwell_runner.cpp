#include "tools/tagwell/tagwell_runner.h"

#include <array>

#include "cli/text_values.h"
#include "reader/tagwell.h"
#include "tools/tagwell/sim_control.h"
#include "tools/tagwell/tagwell_verbs.h"

namespace tagwell_cli {

namespace {

using cli::Field;
using cli::Outcome;

// The library's own status: 0 is success.
constexpr int kSuccess = 0;
constexpr std::size_t kSerialSize = TAGWELL_SERIAL_SIZE;
constexpr std::size_t kBlockSize = TAGWELL_BLOCK_SIZE;
// The library's own probe reads 30 bytes of information; room to spare for the vendor's call.
constexpr std::size_t kInfoShown = TAGWELL_INFO_SIZE;
constexpr std::size_t kInfoBuffer = 256;

constexpr cli::LibraryNames kVendor = kVendorNames;

// What a handler works with for one call. It holds references only, so it must not outlive run,
// which owns the Outcome.
struct Context {
    const cli::DynamicLibrary& library;
    const cli::Call& call;
    Outcome& out;
};

// Function is the type taken with decltype from reader/tagwell.h, so a call through the pointer is
// checked against that declaration. The export's name is not passed here: out.function carries it,
// which is why run sets that before it starts a handler. Callers test for null and then return
// without calling finish.
template <typename Function>
Function* resolve(const Context& c) {
    return cli::resolve_export<Function>(c.library, c.out);
}

void finish(const Context& c, int status) {
    c.out.finish(status, kSuccess);
}

// i is the position in the verb's ArgRule array in tagwell_verbs.cpp: for load-key 0 is the sector
// and 1 the key. Reordering those arrays changes what the handlers read.
int number_arg(const Context& c, std::size_t i) {
    return static_cast<int>(c.call.args[i].number);
}
// Returns a reference into the call, so the pointer a handler takes with data() stays valid while
// the export runs.
const cli::Bytes& bytes_arg(const Context& c, std::size_t i) {
    return c.call.args[i].bytes;
}

void get_guid(const Context& c) {
    auto* f = resolve<decltype(RFGetGuid)>(c);
    if (f == nullptr) {
        return;
    }
    std::array<std::uint8_t, kSerialSize> serial{};
    finish(c, f(0, serial.data()));
    // ok is read after finish, which is given the status; without success the zeroed buffer is not
    // shown as a serial.
    if (c.out.ok) {
        c.out.outputs.push_back(Field::string("serial", cli::to_hex(serial)));
    }
}

void load_key(const Context& c) {
    // Set before the export is resolved, so the outcome names the arguments even when the export
    // is not found.
    c.out.args = {Field::number("sector", number_arg(c, 0)),
                  Field::string("key", cli::to_hex(bytes_arg(c, 1)))};
    if (auto* f = resolve<decltype(RFLoadKey)>(c)) {
        finish(c, f(0, 0, number_arg(c, 0), bytes_arg(c, 1).data()));
    }
}

void read_block(const Context& c) {
    c.out.args = {Field::number("block", number_arg(c, 0))};
    auto* f = resolve<decltype(RFReadChar)>(c);
    if (f == nullptr) {
        return;
    }
    std::array<std::uint8_t, kBlockSize> data{};
    finish(c, f(0, number_arg(c, 0), data.data(), 0));
    if (c.out.ok) {
        c.out.outputs.push_back(Field::string("data", cli::to_hex(data)));
    }
}

void write_block(const Context& c) {
    c.out.args = {Field::number("block", number_arg(c, 0)),
                  Field::string("data", cli::to_hex(bytes_arg(c, 1)))};
    if (auto* f = resolve<decltype(RFWriteChar)>(c)) {
        finish(c, f(0, number_arg(c, 0), bytes_arg(c, 1).data(), 0));
    }
}

void change_key(const Context& c) {
    c.out.args = {Field::number("sector", number_arg(c, 0)),
                  Field::string("key", cli::to_hex(bytes_arg(c, 1)))};
    if (auto* f = resolve<decltype(RFChangePassA)>(c)) {
        finish(c, f(0, number_arg(c, 0), bytes_arg(c, 1).data(), 0));
    }
}

// The information's layout is the reader maker's: shown as bytes, and as text when it is text.
std::string printable_prefix(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Reads up to the first zero or the end of the span. 41 42 00 FF gives "AB", since nothing
    // after the zero is looked at; 41 07 gives an empty string, because one unprintable byte
    // before the zero rejects the whole text.
    for (const std::uint8_t b : bytes) {
        if (b == 0) {
            break;
        }
        if (b < 0x20 || b > 0x7E) {
            return {};
        }
        text += static_cast<char>(b);
    }
    return text;
}

void get_info(const Context& c) {
    auto* f = resolve<decltype(RFGetInfor)>(c);
    if (f == nullptr) {
        return;
    }
    // The call gets the whole buffer of 256 bytes, but only the first kInfoShown of them are
    // printed.
    std::array<std::uint8_t, kInfoBuffer> info{};
    finish(c, f(0, info.data()));
    if (c.out.ok) {
        const auto shown = std::span(info).first(kInfoShown);
        c.out.outputs.push_back(Field::string("info", cli::to_hex(shown)));
        // The text is an extra beside the hex, left out when the bytes are not printable or start
        // with zero.
        if (auto text = printable_prefix(shown); !text.empty()) {
            c.out.outputs.push_back(Field::string("text", text));
        }
    }
}

// Ties a verb to its export's name and its handler. The name has to be the function whose decltype
// the handler resolves: the compiler does not check that the two agree.
struct ExportEntry {
    Verb id;
    const char* name;
    void (*run)(const Context&);
};

// Needs a row for each verb before SimInsert. A verb without one would run nothing, and its
// outcome would carry just the verb's name.
constexpr ExportEntry kExports[] = {
    {Verb::GetGuid, "RFGetGuid", get_guid},           {Verb::LoadKey, "RFLoadKey", load_key},
    {Verb::ReadChar, "RFReadChar", read_block},       {Verb::WriteChar, "RFWriteChar", write_block},
    {Verb::ChangePassA, "RFChangePassA", change_key}, {Verb::GetInfor, "RFGetInfor", get_info},
};

// The vendor library --vendor named, once prepare has loaded it.
cli::DynamicLibrary& given_vendor() {
    static cli::DynamicLibrary vendor;
    return vendor;
}

// The library the simulator verbs talk to: the one --vendor named (so that they refuse a
// file that is not the simulated reader, whatever else the card reader library found), or
// else the vendor library the card reader library loaded by its own name.
cli::DynamicLibrary vendor_for_simulator_verbs() {
    if (given_vendor().loaded()) {
        return given_vendor();
    }
    return cli::DynamicLibrary::already_loaded(std::string(cli::native_name(kVendor)));
}

}  // namespace

cli::ReaderFacts reason_facts() {
    cli::ReaderFacts facts;
    // Only the presence of the name is tested; the function is not called, so asking changes
    // nothing in the reader's state.
    facts.simulated = vendor_for_simulator_verbs().function<void()>("simreader_reset") != nullptr;
    return facts;
}

std::string prepare(const cli::Invocation& inv) {
    const auto vendor = inv.options.find("vendor");
    if (vendor == inv.options.end()) {
        return {};
    }
    std::string error;
    // Kept in the static, so the library chosen here is still at hand when run carries out a
    // simulator verb.
    given_vendor() =
        cli::DynamicLibrary::open(vendor->second.text, true, {tool_grammar().program, {}}, error);
    return given_vendor().loaded() ? std::string{} : error;
}

bool run(const cli::Invocation& /*inv*/, const cli::Call& call, const cli::DynamicLibrary& library,
         cli::Emitter& emitter) {
    // The reverse of id() in tagwell_verbs.cpp, which put the enum's value in the verb's rule.
    const auto verb = static_cast<Verb>(call.verb->id);
    if (is_simulator_verb(verb)) {
        return emitter.emit(run_simulator_verb(verb, call, vendor_for_simulator_verbs()));
    }
    Outcome out;
    out.verb = std::string(call.verb->name);
    for (const auto& entry : kExports) {
        if (entry.id == verb) {
            out.function = entry.name;
            entry.run(Context{library, call, out});
        }
    }
    return emitter.emit(out);
}

}  // namespace tagwell_cli

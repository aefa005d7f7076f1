#include "tools/tagwell/sim_control.h"

#include <array>
#include <cstdio>

#include "cli/text_values.h"
#include "reader/tagwell.h"
#include "reader/vendor_calls.h"
#include "sim/reader/simreader_control.h"
#include "tools/common/dynamic_library.h"
#include "tools/common/tool_main.h"

namespace tagwell_cli {

namespace {

using cli::Field;
using cli::Outcome;

constexpr std::size_t kBlockSize = TAGWELL_BLOCK_SIZE;

// Holds references only, so it must not outlive the handler call it is made for. Handlers write
// their results through out even though they take the Context as const.
struct Context {
    const cli::DynamicLibrary& vendor;
    const cli::Call& call;
    Outcome& out;
};

// Looks up a control call; the reader maker's library has none.
template <typename Function>
Function* resolve(const Context& c, const char* name) {
    // The caller supplies the type and the library only the address, so the name and Function must
    // belong together. A null result has its error already set; callers just have to skip the
    // call.
    auto* function = c.vendor.function<Function>(name);
    if (function == nullptr) {
        c.out.error = cli::concat({"the loaded ", cli::quoted(c.vendor.path()),
                                   " is not the simulated reader (it has no ", name,
                                   "); sim-* verbs work only with the simulator"});
    }
    return function;
}

template <typename Function>
Function* resolve(const Context& c) {
    return resolve<Function>(c, c.out.function.c_str());
}

// For control calls that give no status: having made the call counts as success.
void done(const Context& c) {
    c.out.called = true;
    c.out.has_status = false;
    c.out.ok = true;
}

void insert(const Context& c) {
    const cli::Bytes& uid = c.call.args[0].bytes;
    // The size is optional: when it is absent, or any number but 1, the card is a 1k one.
    const bool is4k = c.call.args[1].present && c.call.args[1].number == 1;
    c.out.args = {Field::string("uid", cli::to_hex(uid)),
                  Field::string("size", is4k ? "4k" : "1k")};
    if (auto* f = resolve<decltype(simreader_insert_card)>(c)) {
        // No length is passed along, so the uid must already have the size the simulator reads.
        f(uid.data(), is4k ? 1 : 0);
        done(c);
    }
}

// Function serves only to give the type; the call goes through the pointer found in the loaded
// library.
template <auto& Function>
void plain(const Context& c) {
    if (auto* f = resolve<std::remove_reference_t<decltype(Function)>>(c)) {
        f();
        done(c);
    }
}

// The value is a template parameter so that both verbs fit the table's handler signature, which
// has no room for an extra argument.
template <int Plugged>
void set_plugged(const Context& c) {
    c.out.args = {Field::number("plugged", Plugged)};
    if (auto* f = resolve<decltype(simreader_set_plugged)>(c)) {
        f(Plugged);
        done(c);
    }
}

void block(const Context& c) {
    const int number = static_cast<int>(c.call.args[0].number);
    c.out.args = {Field::number("block", number)};
    auto* f = resolve<decltype(simreader_card_block)>(c);
    if (f == nullptr) {
        return;
    }
    std::array<std::uint8_t, kBlockSize> data{};
    // done() is not used here because this call returns a status, and only 1 means that data was
    // filled.
    c.out.called = true;
    c.out.status = f(number, data.data());
    c.out.ok = c.out.status == 1;
    if (c.out.ok) {
        c.out.outputs.push_back(Field::string("data", cli::to_hex(data)));
    } else {
        c.out.error = "no card, or no such block";
    }
}

// Our short name for the vendor call with ordinal.
std::string call_name(int ordinal) {
    const tagwell::VendorCall* call = tagwell::vendor_call(ordinal);
    return call != nullptr ? std::string(call->label) : "call";
}

// Small values (handles, sectors, blocks) read best in decimal, a serial in hex.
std::string argument_text(int value) {
    // 257 prints as "257" and 65536 as "0x00010000". Negative values also go to hex, so -1 prints
    // as "0xFFFFFFFF".
    constexpr int kLargestDecimal = 0xFFFF;
    if (value >= 0 && value <= kLargestDecimal) {
        return std::to_string(value);
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned int>(value));
    return text;
}

// "#9 store-key(257, 0, 1, *) FFFFFFFFFFFF -> 0"
std::string describe(const simreader_call& entry) {
    std::string text =
        cli::concat({"#", std::to_string(entry.ordinal), " ", call_name(entry.ordinal), "("});
    // The counts come from the log entry, so they are capped at the array sizes before args and
    // data are read.
    const int count = entry.arg_count < SIMREADER_MAX_ARGS ? entry.arg_count : SIMREADER_MAX_ARGS;
    for (int i = 0; i < count; ++i) {
        text.append(i > 0 ? ", " : "").append(argument_text(entry.args[i]));
    }
    if (entry.pointer != nullptr) {
        text += count > 0 ? ", *" : "*";
    }
    text += ")";
    const int size = entry.data_size < SIMREADER_MAX_DATA ? entry.data_size : SIMREADER_MAX_DATA;
    if (size > 0) {
        text.append(" ").append(cli::to_hex(std::span(entry.data, static_cast<std::size_t>(size))));
    }
    return text.append(" -> ").append(std::to_string(entry.status));
}

void log(const Context& c) {
    auto* size = resolve<decltype(simreader_log_size)>(c, "simreader_log_size");
    auto* entry_at = resolve<decltype(simreader_log_entry)>(c, "simreader_log_entry");
    auto* clear = resolve<decltype(simreader_clear_log)>(c, "simreader_clear_log");
    // All three functions are required before anything is read, so a library lacking one keeps its
    // log untouched.
    if (size == nullptr || entry_at == nullptr || clear == nullptr) {
        return;
    }
    std::vector<std::string> lines;
    const int count = size();
    for (int i = 0; i < count; ++i) {
        simreader_call entry{};
        if (entry_at(i, &entry) == 1) {
            lines.push_back(describe(entry));
        }
    }
    // Cleared only after the entries are copied into lines, so the next sim-log starts with the
    // calls made after this one.
    clear();
    done(c);
    c.out.outputs.push_back(Field::strings("calls", std::move(lines)));
}

struct SimEntry {
    Verb id;
    const char* function;
    void (*run)(const Context&);
};

// Each name must match the function type its handler asks for. The log handler looks up its three
// functions itself, so its name here is only the one reported.
constexpr SimEntry kSimVerbs[] = {
    {Verb::SimInsert, "simreader_insert_card", insert},
    {Verb::SimRemove, "simreader_remove_card", plain<simreader_remove_card>},
    {Verb::SimReturn, "simreader_return_card", plain<simreader_return_card>},
    {Verb::SimUnplug, "simreader_set_plugged", set_plugged<0>},
    {Verb::SimPlug, "simreader_set_plugged", set_plugged<1>},
    {Verb::SimBlock, "simreader_card_block", block},
    {Verb::SimLog, "simreader_log_entry", log},
};

}  // namespace

Outcome run_simulator_verb(Verb verb, const cli::Call& call, const cli::DynamicLibrary& vendor) {
    Outcome out;
    out.verb = std::string(call.verb->name);
    // Each verb has one row, so at most one handler runs. A verb without a row returns an Outcome
    // with just its name filled in.
    for (const auto& entry : kSimVerbs) {
        if (entry.id != verb) {
            continue;
        }
        out.function = entry.function;
        if (!vendor.loaded()) {
            out.error = "no vendor library is loaded (see --vendor)";
            return out;
        }
        entry.run(Context{vendor, call, out});
    }
    return out;
}

}  // namespace tagwell_cli

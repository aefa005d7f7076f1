#include "cli/parser.h"

#include <algorithm>

#include "cli/usage.h"

namespace cli {

namespace {

constexpr std::string_view kSession = "session";
constexpr std::string_view kHelpVerb = "help";

struct Tokens {
    std::vector<std::string_view> positional;
    bool help = false;
};

// Parses one value of an argument or option. Returns an error message, empty on success.
std::string parse_value(const ArgRule& rule, std::string_view text, ArgValue& out) {
    switch (rule.kind) {
        case ArgKind::Number: {
            auto parsed = parse_number(text, rule.min, rule.max);
            out.number = parsed.value;
            return parsed.error;
        }
        case ArgKind::Hex: {
            auto parsed = parse_hex(text, rule.bytes);
            out.bytes = std::move(parsed.value);
            return parsed.error;
        }
        case ArgKind::Choice: {
            std::string_view rest = rule.choices;
            for (std::int64_t i = 0; !rest.empty(); ++i) {
                const auto bar = rest.find('|');
                if (rest.substr(0, bar) == text) {
                    out.number = i;
                    return {};
                }
                rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
            }
            return concat({"expected one of ", rule.choices, ", got ", quoted(text)});
        }
        case ArgKind::Text:
            out.text = std::string(text);
            return {};
        case ArgKind::HexList:
            break;
    }
    return "not a single value";
}

const OptionRule* find_option(const ToolGrammar& tool, std::string_view name) {
    for (const auto& option : tool.options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// The options every tool takes that are switched on by their name alone.
bool* find_flag(const ToolGrammar& tool, Invocation& inv, std::string_view name) {
    if (name == "version") {
        return &inv.version;
    }
    if (!tool.library_options) {
        return nullptr;
    }
    if (name == "json") {
        return &inv.json;
    }
    if (name == "keep-going") {
        return &inv.keep_going;
    }
    if (name == "message-box") {
        return &inv.message_box;
    }
    return nullptr;
}

// Splits argv into options (applied to the invocation) and positional tokens.
std::string take_options(const ToolGrammar& tool, const std::vector<std::string_view>& argv,
                         Invocation& inv, Tokens& tokens) {
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            tokens.help = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            tokens.positional.push_back(arg);
            continue;
        }
        std::string_view name = arg.substr(2);
        std::optional<std::string_view> value;
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (bool* flag = find_flag(tool, inv, name)) {
            if (value) {
                return concat({"--", name, " takes no value"});
            }
            *flag = true;
            continue;
        }
        const OptionRule* option = find_option(tool, name);
        const bool lib = tool.library_options && name == "lib";
        if (!lib && option == nullptr) {
            return concat({"unknown option ", quoted(arg), " (see --help)"});
        }
        // A second value would silently replace the first: which one the user meant is unknown.
        const bool repeated = lib ? !inv.library.empty() : inv.options.contains(name);
        if (repeated) {
            return concat({"--", name, " is given more than once"});
        }
        if (option != nullptr && option->flag) {
            if (value) {
                return concat({"--", name, " takes no value"});
            }
            inv.options[std::string(name)] = ArgValue{};
            continue;
        }
        if (!value) {
            if (i + 1 >= argv.size()) {
                return concat({"--", name, " needs a value"});
            }
            value = argv[++i];
        }
        if (lib) {
            if (value->empty()) {
                return "--lib needs a file name";
            }
            inv.library = std::string(*value);
            continue;
        }
        ArgValue parsed;
        if (auto error = parse_value(option->value, *value, parsed); !error.empty()) {
            return concat({"--", name, ": ", error});
        }
        inv.options[std::string(name)] = std::move(parsed);
    }
    return {};
}

std::string apply_fallbacks(const ToolGrammar& tool, Invocation& inv) {
    for (const auto& option : tool.options) {
        if (inv.options.contains(option.name)) {
            continue;
        }
        if (option.required) {
            const bool needed = std::any_of(inv.calls.begin(), inv.calls.end(),
                                            [](const Call& call) { return call.verb->library; });
            if (needed) {
                return concat({"--", option.name, " is required (see --help)"});
            }
            continue;
        }
        if (!option.fallback.empty()) {
            ArgValue parsed;
            parse_value(option.value, option.fallback, parsed);
            inv.options[std::string(option.name)] = std::move(parsed);
        }
    }
    return {};
}

class VerbReader {
  public:
    VerbReader(const ToolGrammar& tool, const std::vector<std::string_view>& tokens,
               bool in_session)
        : tool_(tool), tokens_(tokens), in_session_(in_session) {}

    bool done() const { return pos_ >= tokens_.size(); }
    void skip() { ++pos_; }

    // Reads one verb and its arguments; returns an error message, empty on success.
    std::string read(Call& call) {
        const std::string_view name = tokens_[pos_++];
        call.verb = find_verb(tool_, name);
        if (call.verb == nullptr) {
            return concat({"unknown verb ", quoted(name), " (see --help)"});
        }
        for (const ArgRule& rule : call.verb->args) {
            ArgValue value;
            if (auto error = read_arg(rule, value); !error.empty()) {
                return concat({name, ": ", error, " (usage: ", usage_line(*call.verb), ")"});
            }
            call.args.push_back(std::move(value));
        }
        if (!in_session_ && !done()) {
            return concat({name, ": unexpected argument ", quoted(tokens_[pos_]),
                           " (usage: ", usage_line(*call.verb), ")"});
        }
        return {};
    }

  private:
    // In a session the next verb's name ends the arguments of the one before.
    bool at_argument() const {
        return !done() && !(in_session_ && find_verb(tool_, tokens_[pos_]) != nullptr);
    }

    std::string read_arg(const ArgRule& rule, ArgValue& value) {
        if (rule.kind == ArgKind::HexList) {
            for (std::size_t n = 1; at_argument(); ++n) {
                auto parsed = parse_hex(tokens_[pos_++], rule.bytes);
                if (!parsed.error.empty()) {
                    return concat({rule.name, " ", std::to_string(n), ": ", parsed.error});
                }
                value.entries.push_back(std::move(parsed.value));
            }
            return {};
        }
        if (!at_argument()) {
            if (rule.optional) {
                value.present = false;
                return {};
            }
            return concat({"missing <", rule.name, ">"});
        }
        if (auto error = parse_value(rule, tokens_[pos_++], value); !error.empty()) {
            return concat({rule.name, ": ", error});
        }
        return {};
    }

    const ToolGrammar& tool_;
    const std::vector<std::string_view>& tokens_;
    bool in_session_;
    std::size_t pos_ = 0;
};

std::string read_calls(const ToolGrammar& tool, const std::vector<std::string_view>& positional,
                       Invocation& inv) {
    const bool in_session = positional.front() == kSession;
    VerbReader reader(tool, positional, in_session);
    if (in_session) {
        reader.skip();
        if (reader.done()) {
            return "session: no verbs given (usage: session VERB ARGS... [VERB ARGS...]...)";
        }
    }
    while (!reader.done()) {
        Call call;
        if (auto error = reader.read(call); !error.empty()) {
            return error;
        }
        inv.calls.push_back(std::move(call));
    }
    return {};
}

std::string read_help(const ToolGrammar& tool, const Tokens& tokens, Invocation& inv) {
    inv.help = true;
    for (const std::string_view word : tokens.positional) {
        if (word == kHelpVerb || word == kSession) {
            continue;
        }
        inv.help_verb = find_verb(tool, word);
        if (inv.help_verb == nullptr) {
            return concat({"unknown verb ", quoted(word), " (see --help)"});
        }
        break;
    }
    return {};
}

ParseResult failed(std::string error) {
    return {std::nullopt, std::move(error)};
}

}  // namespace

const VerbRule* find_verb(const ToolGrammar& tool, std::string_view name) {
    for (const auto& verb : tool.verbs) {
        if (verb.name == name) {
            return &verb;
        }
    }
    return nullptr;
}

ParseResult parse(const ToolGrammar& tool, const std::vector<std::string_view>& argv) {
    Invocation inv;
    Tokens tokens;
    if (auto error = take_options(tool, argv, inv, tokens); !error.empty()) {
        return failed(std::move(error));
    }
    const bool help_word = !tokens.positional.empty() && tokens.positional.front() == kHelpVerb;
    if (inv.version) {
        return {std::move(inv), {}};
    }
    // A program of options alone (no verbs) has no word to take.
    if (tool.verbs.empty() && !tokens.positional.empty()) {
        return failed(
            concat({"unexpected argument ", quoted(tokens.positional.front()), " (see --help)"}));
    }
    if (tokens.help || help_word) {
        if (auto error = read_help(tool, tokens, inv); !error.empty()) {
            return failed(std::move(error));
        }
        return {std::move(inv), {}};
    }
    if (tokens.positional.empty()) {
        if (!tool.verbs.empty()) {
            return failed("no verb given (see --help)");
        }
    } else if (auto error = read_calls(tool, tokens.positional, inv); !error.empty()) {
        return failed(std::move(error));
    }
    if (auto error = apply_fallbacks(tool, inv); !error.empty()) {
        return failed(std::move(error));
    }
    return {std::move(inv), {}};
}

}  // namespace cli

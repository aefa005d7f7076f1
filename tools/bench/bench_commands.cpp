/*
 * Carries out the bench's verbs on a directory of card images and on the files that hold the
 * reader's state. run_verb() bundles the directory, the parsed options and the call into a
 * Context, finds the row for the verb's id and runs its handler. The handler returns a Report with
 * a success flag, text for a person and JSON for a program, built by success() or failure().
 * place, show and set_keys get their card through load_card() and fail with its reason; status
 * reads the card directly, so that it can report a bad one and still succeed.
 */
#include "tools/bench/bench_commands.h"

#include <algorithm>
#include <array>

#include "cli/text_values.h"
#include "json/json_text.h"
#include "sim/bench/access_words.h"
#include "sim/bench/bench_names.h"
#include "sim/card/card_layout.h"
#include "tools/bench/bench_verbs.h"

namespace fee_bench {

namespace {

using cli::concat;
using fee_json::Json;
using simbench::BenchDir;
using simbench::Blocks;

constexpr std::size_t kKeyBOffset = tagwell::kKeyBOffset;
constexpr std::size_t kKeySize = tagwell::kKeySize;

// Holds references only, so it is valid just while the arguments of run_verb() live; a handler
// must not keep it.
struct Context {
    const BenchDir& dir;
    const cli::Invocation& inv;
    const cli::Call& call;
};

// at() throws when the call has no arguments, so this is for handlers whose verb takes a card name
// first.
const std::string& name_arg(const Context& c) {
    return c.call.args.at(0).text;
}

// The newline goes into the human text only; the JSON "error" field carries the bare message.
Report failure(const Context& c, const std::string& message) {
    return {
        false, concat({message, "\n"}),
        fee_json::json_text(Json{{"verb", c.call.verb->name}, {"ok", false}, {"error", message}})};
}

Report success(const Context& c, std::string human, Json fields) {
    return {true, std::move(human),
            fee_json::json_text(
                Json{{"verb", c.call.verb->name}, {"ok", true}, {"result", std::move(fields)}})};
}

std::string hex(std::span<const std::uint8_t> bytes) {
    return cli::to_hex(bytes);
}

std::string size_word(const Blocks& blocks) {
    return simbench::is4k(blocks) ? "4k" : "1k";
}

// The image, or the reason it is no card.
std::optional<Blocks> load_card(const Context& c, std::string& error) {
    const std::string& name = name_arg(c);
    // The name is checked before it reaches the directory, so a bad one is never looked up.
    if (const auto problem = simbench::image_name_problem(name)) {
        error = concat({cli::quoted(name), " is not a card name: ", *problem});
        return std::nullopt;
    }
    auto blocks = c.dir.read_card(name);
    if (!blocks) {
        // A failed read gives no cause, so the cause is looked up afterwards. The link test comes
        // first and wins whatever card_exists() says of a link; a plain file that exists must then
        // have failed on its contents.
        error = concat({cli::quoted(name),
                        c.dir.card_is_link(name)
                            ? " is a link; the bench reads only plain files, never through a link"
                        : c.dir.card_exists(name) ? " is not a card image (1024 or 4096 bytes)"
                                                  : " does not exist in the bench directory"});
    }
    return blocks;
}

Report new_card(const Context& c) {
    const std::string& name = name_arg(c);
    if (const auto problem = simbench::image_name_problem(name)) {
        return failure(c, concat({cli::quoted(name), " is not a card name: ", *problem}));
    }
    // An existing image is refused here, before a UID is chosen or anything is written.
    if (c.dir.card_exists(name)) {
        return failure(c, concat({cli::quoted(name), " exists already; it is left as it is"}));
    }
    const auto uid_option = c.inv.options.find("uid");
    simbench::Uid uid{};
    if (uid_option != c.inv.options.end()) {
        // The copy reads uid.size() bytes without checking the length, so the option's value must
        // have been parsed to at least that many.
        std::copy_n(uid_option->second.bytes.begin(), uid.size(), uid.begin());
    } else {
        uid = simbench::random_uid();
    }
    const bool is4k = c.inv.options.contains("4k");
    const Blocks card = simbench::new_card(uid, is4k);
    if (!c.dir.write_card(name, card)) {
        return failure(c, concat({"could not write ", cli::quoted(name)}));
    }
    return success(c,
                   concat({"made ", name, ": ", is4k ? "4K" : "1K", " card, UID ", hex(uid),
                           ", transport keys\n"}),
                   Json{{"name", name}, {"size", size_word(card)}, {"uid", hex(uid)}});
}

Report place(const Context& c) {
    std::string error;
    // The image is loaded to prove that it is a card and to report its UID. Only the name goes
    // into the field, so status() later sees the image as it is then, not as it was when placed.
    const auto card = load_card(c, error);
    if (!card) {
        return failure(c, error);
    }
    if (!c.dir.place(name_arg(c))) {
        return failure(c, "could not write the field file");
    }
    return success(
        c, concat({name_arg(c), " is on the reader (UID ", hex(simbench::uid_of(*card)), ")\n"}),
        Json{{"field", name_arg(c)}});
}

Report remove(const Context& c) {
    if (!c.dir.clear_field()) {
        return failure(c, "could not remove the field file");
    }
    return success(c, "the field is empty\n", Json{{"field", nullptr}});
}

Report set_plugged(const Context& c, bool plugged) {
    // The directory records the reader as unplugged, not as plugged in, so the flag is inverted
    // here and again in status().
    if (!c.dir.set_unplugged(!plugged)) {
        return failure(c, "could not change the unplugged file");
    }
    return success(c, plugged ? "the reader is plugged in\n" : "the reader is unplugged\n",
                   Json{{"plugged", plugged}});
}

Report unplug(const Context& c) {
    return set_plugged(c, false);
}

Report plug(const Context& c) {
    return set_plugged(c, true);
}

// The access condition C1C2C3 as three binary digits.
std::string condition_bits(std::uint8_t condition) {
    // C1 is bit 2 and C3 is bit 0, so condition 3 gives 0, 1, 1 and prints as "011".
    return {static_cast<char>('0' + ((condition >> 2U) & 1U)),
            static_cast<char>('0' + ((condition >> 1U) & 1U)),
            static_cast<char>('0' + (condition & 1U))};
}

// One sector in both output forms, built in one pass so that the text and the JSON agree.
struct SectorView {
    std::string human;
    Json json;
};

SectorView show_sector(const Blocks& card, const simreader::CardLayout& layout, int sector) {
    const int first = layout.first_block(sector);
    const int trailer_block = layout.trailer_of(sector);
    const tagwell::Block& trailer = card.at(static_cast<std::size_t>(trailer_block));
    const auto access = simbench::describe_trailer(trailer);
    // These three spans are views into the card, not copies; only the hex text made from them
    // leaves the function.
    const auto key_a = std::span(trailer).first(kKeySize);
    const auto key_b = std::span(trailer).subspan(kKeyBOffset, kKeySize);
    const auto access_bytes = std::span(trailer).subspan(tagwell::kAccessOffset, 4);
    std::string human =
        concat({"sector ", std::to_string(sector), " (blocks ", std::to_string(first), "-",
                std::to_string(trailer_block), "): key A ", hex(key_a), ", key B ", hex(key_b),
                ", access bytes ", hex(access_bytes), "\n"});
    std::vector<std::string> blocks;
    for (int b = first; b <= trailer_block; ++b) {
        const std::string data = hex(card.at(static_cast<std::size_t>(b)));
        blocks.push_back(data);
        // Conditions and access words are indexed by group, not by block, so blocks of a sector
        // that share a group show the same access.
        const auto group = static_cast<std::size_t>(layout.group_of(b));
        // Block 0 is tested first because its group alone would label it as data.
        const std::string kind = b == 0 ? "manufacturer" : group == 3 ? "trailer" : "data";
        // The condition digits are left out when the access bytes are invalid, but the access
        // words are still printed, so describe_trailer() has to fill them in both cases.
        const std::string bits =
            access.valid ? concat({" ", condition_bits(access.conditions.at(group))}) : "";
        human.append(
            concat({"  block ", std::to_string(b), ": ", data, "  ", kind, bits, ": ",
                    access.words.at(group), b == 0 ? " (the card never writes it)" : "", "\n"}));
    }
    std::vector<std::string> conditions;
    for (const std::uint8_t condition : access.conditions) {
        conditions.push_back(condition_bits(condition));
    }
    const std::vector<std::string> words(access.words.begin(), access.words.end());
    Json json = {{"sector", sector},
                 {"first_block", first},
                 {"trailer_block", trailer_block},
                 {"blocks", blocks},
                 {"key_a", hex(key_a)},
                 {"key_b", hex(key_b)},
                 {"access_bytes", hex(access_bytes)},
                 {"access_valid", access.valid}};
    // "conditions" is absent, not empty, when the access bytes are invalid; a reader of the JSON
    // should look at "access_valid" first. "access" is present either way.
    if (access.valid) {
        json["conditions"] = conditions;
    }
    json["access"] = words;
    return {human, json};
}

Report show(const Context& c) {
    std::string error;
    const auto card = load_card(c, error);
    if (!card) {
        return failure(c, error);
    }
    const simreader::CardLayout layout(simbench::is4k(*card));
    // A wrong check byte is reported as a finding and does not make the verb fail, so a damaged
    // image can still be inspected.
    const bool check_ok = simbench::uid_check_ok(*card);
    const std::string uid = hex(simbench::uid_of(*card));
    std::string human = concat({name_arg(c), ": ", layout.is4k() ? "4K" : "1K", " card, ",
                                std::to_string(layout.sectors()), " sectors, UID ", uid,
                                ", check byte ", cli::to_hex(std::span(card->at(0)).subspan(4, 1)),
                                check_ok ? " (correct)" : " (wrong)", "\n"});
    Json sectors = Json::array();
    for (int s = 0; s < layout.sectors(); ++s) {
        SectorView view = show_sector(*card, layout, s);
        // The text is appended before the JSON is moved out of the view, and both lists keep the
        // sector order.
        human.append(view.human);
        sectors.push_back(std::move(view.json));
    }
    return success(c, human,
                   Json{{"name", name_arg(c)},
                        {"size", size_word(*card)},
                        {"uid", uid},
                        {"check_byte_ok", check_ok},
                        {"sectors", std::move(sectors)}});
}

Report set_keys(const Context& c) {
    std::string error;
    auto card = load_card(c, error);
    if (!card) {
        return failure(c, error);
    }
    const simreader::CardLayout layout(simbench::is4k(*card));
    const auto sector = static_cast<int>(c.call.args.at(1).number);
    // The upper limit depends on the card's size, so it can be checked only after loading: a 1K
    // card has 16 sectors, so 16 is refused with "0 to 15". Only that limit is tested here; the
    // number must arrive non-negative.
    if (sector >= layout.sectors()) {
        return failure(c, concat({"a ", size_word(*card), " card has sectors 0 to ",
                                  std::to_string(layout.sectors() - 1)}));
    }
    // A reference into the loaded image, so the copies below change the card that is written back.
    // Key A goes to the start of the trailer and key B to kKeyBOffset; the access bytes between
    // them keep their values. The copies check no lengths, so both keys must already be kKeySize
    // bytes long.
    tagwell::Block& trailer = card->at(static_cast<std::size_t>(layout.trailer_of(sector)));
    const cli::Bytes& key_a = c.call.args.at(2).bytes;
    const cli::Bytes& key_b = c.call.args.at(3).bytes;
    std::copy(key_a.begin(), key_a.end(), trailer.begin());
    std::copy(key_b.begin(), key_b.end(),
              trailer.begin() + static_cast<std::ptrdiff_t>(kKeyBOffset));
    // Up to here the change exists in memory only; a failure before this point leaves the file as
    // it was.
    if (!c.dir.write_card(name_arg(c), *card)) {
        return failure(c, concat({"could not write ", cli::quoted(name_arg(c))}));
    }
    return success(c,
                   concat({name_arg(c), " sector ", std::to_string(sector), ": key A ", hex(key_a),
                           ", key B ", hex(key_b), "\n"}),
                   Json{{"name", name_arg(c)},
                        {"sector", sector},
                        {"key_a", hex(key_a)},
                        {"key_b", hex(key_b)}});
}

// Used for both the text and the JSON of status(), so the two give the same reason.
std::string refused_keys() {
    return concat({std::string(simbench::kKeysFile), " is not a regular file of at most ",
                   std::to_string(simbench::kMaxKeysFile / 1024),
                   " KiB; hosts store no key until it is mended"});
}

// Which sectors the reader holds a key for, by key set; the keys themselves are not shown.
std::vector<std::string> stored_keys(const simbench::KeyStore& keys) {
    std::vector<std::string> stored;
    constexpr std::array<std::string_view, 2> kSets{"A", "B"};
    for (std::size_t set = 0; set < keys.size(); ++set) {
        for (std::size_t sector = 0; sector < keys[set].size(); ++sector) {
            // An entry that is set in keys[1][5] is listed as "key B for sector 5". kSets names
            // two sets, and at() would throw on a stored key in a third.
            if (keys[set][sector]) {
                stored.push_back(
                    concat({"key ", kSets.at(set), " for sector ", std::to_string(sector)}));
            }
        }
    }
    return stored;
}

Report status(const Context& c) {
    const bool plugged = !c.dir.unplugged();
    const auto field = c.dir.field();
    // The image may have gone or changed since it was placed, so an unreadable card is an expected
    // state here: the field's name is still shown, with "card" false.
    const auto card = field ? c.dir.read_card(*field) : std::nullopt;
    const auto store = c.dir.keys();
    // A refused key file also ends as an empty list, so "stored_keys" is in the JSON either way;
    // "key_store_error" tells a refused store from an empty one.
    const auto keys = store ? stored_keys(*store) : std::vector<std::string>{};
    std::string human = concat({"reader: ", plugged ? "plugged in" : "unplugged", "\nfield: "});
    Json json = {{"plugged", plugged}};
    if (!field) {
        human.append("empty\n");
        json["field"] = nullptr;
    } else {
        json["field"] = *field;
        if (card) {
            const std::string uid = hex(simbench::uid_of(*card));
            human.append(concat({*field, " (", size_word(*card), ", UID ", uid, ")\n"}));
            json["card"] = true;
            json["size"] = size_word(*card);
            json["uid"] = uid;
        } else {
            human.append(
                concat({*field, " (no card: missing, unreadable or not 1024 or 4096 bytes)\n"}));
            json["card"] = false;
        }
    }
    if (!store) {
        human.append(concat({"key store: refused: ", refused_keys(), "\n"}));
        json["key_store_error"] = refused_keys();
    } else {
        // With keys present the heading ends bare and the loop below adds one indented line for
        // each.
        human.append(concat({"key store: ", keys.empty() ? "empty" : "", "\n"}));
    }
    for (const std::string& key : keys) {
        human.append(concat({"  ", key, "\n"}));
    }
    json["stored_keys"] = keys;
    return success(c, human, json);
}

// Plain function pointers with one shared signature let the table be a compile-time constant.
struct VerbRow {
    Verb verb;
    Report (*run)(const Context&);
};

// One row a verb; a new verb is a row here and one in the verb table.
constexpr VerbRow kVerbRows[] = {
    {Verb::NewCard, new_card}, {Verb::Place, place},   {Verb::Remove, remove},
    {Verb::Unplug, unplug},    {Verb::Plug, plug},     {Verb::Show, show},
    {Verb::SetKeys, set_keys}, {Verb::Status, status},
};

}  // namespace

Report run_verb(const BenchDir& dir, const cli::Invocation& inv, const cli::Call& call) {
    const Context c{dir, inv, call};
    for (const VerbRow& row : kVerbRows) {
        // The call carries its verb as a plain integer id, so the enum value is cast to compare. A
        // verb that the parser knows but that has no row falls through to the failure below.
        if (static_cast<int>(row.verb) == call.verb->id) {
            return row.run(c);
        }
    }
    return failure(c, "no such verb");
}

}  // namespace fee_bench

/*
 * Builds the JSON the console shows for card images and logged calls. card_json starts from the
 * summary that the image list also uses, then adds the sectors, and trailer_json puts each
 * sector's trailer into words. The functions keep no state and work only from the blocks or the
 * record passed in.
 */
#include "tools/bench/console/reader_json.h"

#include <span>

#include "sim/bench/access_words.h"
#include "sim/controller/frame_log.h"

namespace fee_bench::console {
namespace {

using Json = nlohmann::json;

// Splits a trailer into its keys and access bytes in hex, plus a description of the access
// conditions. With valid conditions there is one labelled line per block group; otherwise words
// holds just the first text from describe_trailer, without a label.
Json trailer_json(const tagwell::Block& trailer) {
    const simbench::TrailerAccess access = simbench::describe_trailer(trailer);
    const std::span<const std::uint8_t> bytes(trailer);
    Json words = Json::array();
    if (access.valid) {
        static constexpr std::array<const char*, 4> kGroups{
            "data group 0: ", "data group 1: ", "data group 2: ", "trailer: "};
        for (std::size_t g = 0; g < access.words.size(); ++g) {
            words.push_back(kGroups.at(g) + access.words.at(g));
        }
    } else {
        words.push_back(access.words.at(0));
    }
    return {{"key_a", sim::hex(bytes.subspan(tagwell::kKeyAOffset, tagwell::kKeySize))},
            {"access", sim::hex(bytes.subspan(tagwell::kAccessOffset, 4))},
            {"key_b", sim::hex(bytes.subspan(tagwell::kKeyBOffset, tagwell::kKeySize))},
            {"valid", access.valid},
            {"words", words}};
}

}  // namespace

Json card_summary_json(std::string_view name, const simbench::Blocks* blocks) {
    if (blocks == nullptr) {
        // A file that is no card image gives the same members as a real one, with nulls, so a
        // reader of the list finds every key in each entry.
        return {{"name", name}, {"size", nullptr}, {"uid", nullptr}, {"uid_check_ok", false}};
    }
    const simbench::Uid uid = simbench::uid_of(*blocks);
    return {{"name", name},
            {"size", simbench::is4k(*blocks) ? "4K" : "1K"},
            {"uid", sim::hex(uid)},
            {"uid_check_ok", simbench::uid_check_ok(*blocks)}};
}

Json card_json(std::string_view name, const simbench::Blocks& blocks) {
    Json card = card_summary_json(name, &blocks);
    // The layout depends on the card's size, and it supplies the sector count and block ranges
    // used below.
    const simreader::CardLayout layout(simbench::is4k(blocks));
    Json sectors = Json::array();
    for (int s = 0; s < layout.sectors(); ++s) {
        Json rows = Json::array();
        const int trailer = layout.trailer_of(s);
        // The range includes the trailer, so that block appears twice in a sector: as a raw row
        // flagged "trailer", and decoded in the sector's own "trailer" member.
        for (int b = layout.first_block(s); b <= trailer; ++b) {
            rows.push_back({{"block", b},
                            {"hex", sim::hex(blocks.at(static_cast<std::size_t>(b)))},
                            {"trailer", b == trailer}});
        }
        sectors.push_back(
            {{"sector", s},
             {"blocks", rows},
             {"trailer", trailer_json(blocks.at(static_cast<std::size_t>(trailer)))}});
    }
    card["sectors"] = sectors;
    return card;
}

Json call_json(const simbench::CallRecord& call) {
    // Starts as an explicit object so that a call without arguments gives {} and not null.
    Json args = Json::object();
    for (const auto& [key, value] : call.args) {
        args[key] = value;
    }
    return {{"time", call.time}, {"pid", call.pid},       {"call", call.call},
            {"args", args},      {"status", call.status}, {"data", sim::hex(call.data)}};
}

}  // namespace fee_bench::console

/*
 * Writes the key store as text and reads it back. Writing goes through key A's sectors, then key
 * B's, in rising order, and leaves out empty slots. Reading starts from an empty store and hands
 * each line to a parser that fills one slot or none, so a damaged line costs only its own key.
 */
#include "sim/bench/key_store.h"

#include <charconv>

namespace simbench {

namespace {

// A letter's position here is its index in KeyStore, so the order must not change.
constexpr std::string_view kSetNames = "AB";
constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kKeyDigits = 2 * tagwell::kKeySize;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<tagwell::Key> parse_key(std::string_view text) {
    if (text.size() != kKeyDigits) {
        return std::nullopt;
    }
    tagwell::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

// "A 1 FFFFFFFFFFFF" into keys; false when the line is not of that form.
bool parse_line(std::string_view line, KeyStore& keys) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    // '?' stands in for an empty line: it is not a set name, so find fails and front() is not
    // called on nothing.
    const auto set = kSetNames.find(line.empty() ? '?' : line.front());
    if (set == std::string_view::npos || line.size() < 2 || line[1] != ' ') {
        return false;
    }
    line.remove_prefix(2);
    std::size_t sector = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), sector);
    // Sector 255 is the last accepted. The test for the end of the line must come before *end is
    // read.
    if (error != std::errc{} || sector >= kKeySectors || end == line.data() + line.size() ||
        *end != ' ') {
        return false;
    }
    // For "1 FFFFFFFFFFFF" end is at index 1, so the key starts at index 2. It must fill the rest
    // of the line exactly; a trailing space makes it too long.
    const auto key = parse_key(line.substr(static_cast<std::size_t>(end - line.data()) + 1));
    if (!key) {
        return false;
    }
    // Stored only after every check has passed, so a bad line cannot disturb a key read earlier.
    keys.at(set).at(sector) = key;
    return true;
}

}  // namespace

std::string keys_to_text(const KeyStore& keys) {
    std::string text;
    for (std::size_t set = 0; set < keys.size(); ++set) {
        for (std::size_t sector = 0; sector < kKeySectors; ++sector) {
            const auto& key = keys[set][sector];
            if (!key) {
                continue;
            }
            text += kSetNames[set];
            text += ' ';
            text += std::to_string(sector);
            text += ' ';
            for (const std::uint8_t b : *key) {
                text += kDigits[b >> 4U];
                text += kDigits[b & 0x0FU];
            }
            text += '\n';
        }
    }
    return text;
}

KeyStore keys_from_text(std::string_view text) {
    KeyStore keys{};
    while (!text.empty()) {
        const auto newline = text.find('\n');
        parse_line(text.substr(0, newline), keys);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }
    return keys;
}

}  // namespace simbench

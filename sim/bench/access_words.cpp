#include "sim/bench/access_words.h"

#include "sim/card/access_rules.h"

namespace simbench {

namespace {

constexpr std::size_t kTrailerGroup = 3;

std::string read_write(std::uint8_t read, std::uint8_t write) {
    return "read " + keys_in_words(read) + ", write " + keys_in_words(write);
}

}  // namespace

// Zero, or any value other than the three cases, comes out as "never".
std::string keys_in_words(std::uint8_t keys) {
    switch (keys) {
        case simreader::kKeyAB:
            return "key A or B";
        case simreader::kKeyA:
            return "key A";
        case simreader::kKeyB:
            return "key B";
        default:
            return "never";
    }
}

std::string data_access_in_words(std::uint8_t condition) {
    const simreader::DataRule& rule = simreader::kDataRules.at(condition);
    return read_write(rule.read, rule.write);
}

std::string trailer_access_in_words(std::uint8_t condition) {
    const simreader::TrailerRule& rule = simreader::kTrailerRules.at(condition);
    std::string text = "key A: write " + keys_in_words(rule.write_key_a) +
                       "; access bits: " + read_write(rule.read_access, rule.write_access) +
                       "; key B: " + read_write(rule.read_key_b, rule.write_key_b);
    // A key B that can be read serves as data, not as a key. The data groups' words come from
    // their own condition alone and do not carry this note.
    if (simreader::key_b_readable(condition)) {
        text += " (key B cannot authenticate)";
    }
    return text;
}

TrailerAccess describe_trailer(const tagwell::Block& trailer) {
    TrailerAccess access;
    const auto decoded = simreader::decode_access_bits(trailer.data() + tagwell::kAccessOffset);
    if (!decoded) {
        // All four entries get the message and valid stays false; conditions keep their defaults,
        // so check valid before using them.
        access.words.fill("blocked: the access bytes fail their check");
        return access;
    }
    access.valid = true;
    access.conditions = *decoded;
    for (std::size_t g = 0; g < kTrailerGroup; ++g) {
        access.words.at(g) = data_access_in_words(decoded->at(g));
    }
    access.words.at(kTrailerGroup) = trailer_access_in_words(decoded->at(kTrailerGroup));
    return access;
}

}  // namespace simbench

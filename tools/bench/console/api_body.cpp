#include "tools/bench/console/api_body.h"

#include <algorithm>

#include "cli/text_values.h"

namespace fee_bench::console {

Body::Body(std::string_view text, std::initializer_list<std::string_view> allowed) {
    // A body of nothing but whitespace would be a syntax error to the parser, so it is handled
    // first and stored as an empty object. Required fields are then reported as missing by the
    // getters.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        object_ = Json::object();
        return;
    }
    try {
        object_ = Json::parse(text);
    } catch (const Json::exception& e) {  // a syntax error, or a number too large to hold
        throw ApiError(400, std::string("malformed JSON: ") + e.what());
    }
    // Valid JSON need not be an object. This has to come before the loop, since items() on an
    // array yields its indexes as keys and [1] would be reported as an unknown field "0".
    if (!object_.is_object()) {
        throw ApiError(400, "the body must be a JSON object");
    }
    for (const auto& item : object_.items()) {
        // The match is exact, including case. Refusing the name here keeps a misspelt optional
        // field from passing as one that was left out.
        if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
            throw ApiError(400, "unknown field \"" + item.key() + "\"");
        }
    }
}

const Json* Body::field(const char* name, bool required) const {
    const auto it = object_.find(name);
    if (it == object_.end()) {
        if (required) {
            throw ApiError(400, std::string("missing field \"") + name + "\"");
        }
        return nullptr;
    }
    // Points into object_, so it is good only while this Body lives. A field explicitly set to
    // null is found here and not treated as absent; the getters then refuse it for its type, so
    // callers that accept null ask is_null() first.
    return &*it;
}

std::optional<bool> Body::boolean(const char* name, bool required) const {
    const Json* value = field(name, required);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        throw ApiError(400, std::string("field \"") + name + "\" must be true or false");
    }
    return value->get<bool>();
}

std::optional<std::string> Body::text(const char* name, bool required,
                                      std::size_t max_length) const {
    const Json* value = field(name, required);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw ApiError(400, std::string("field \"") + name + "\" must be a string");
    }
    std::string s = value->get<std::string>();
    // Counts bytes of the decoded UTF-8 string, not characters: "é" counts as 2. A string of
    // exactly max_length passes.
    if (s.size() > max_length) {
        throw ApiError(400, std::string("field \"") + name + "\" is longer than " +
                                std::to_string(max_length) + " bytes");
    }
    return s;
}

std::optional<std::int64_t> Body::integer(const char* name, bool required, std::int64_t min,
                                          std::int64_t max) const {
    const Json* value = field(name, required);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Goes by how the number was written: 5 is accepted, 5.0 is refused as a floating-point value.
    if (!value->is_number_integer()) {
        throw ApiError(400, std::string("field \"") + name + "\" must be an integer");
    }
    // A large unsigned number does not fit the signed type: it is out of range all the same.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
        throw ApiError(400, std::string("field \"") + name + "\" must lie in " +
                                std::to_string(min) + ".." + std::to_string(max));
    }
    // Without the check above, 18446744073709551615 would turn into -1 here and could pass a range
    // with a negative minimum.
    const auto n = value->get<std::int64_t>();
    if (n < min || n > max) {
        throw ApiError(400, std::string("field \"") + name + "\" must lie in " +
                                std::to_string(min) + ".." + std::to_string(max));
    }
    return n;
}

std::optional<std::vector<std::uint8_t>> Body::bytes(const char* name, bool required,
                                                     std::size_t size) const {
    // Passes the body limit in place of text()'s default of 256, which would refuse longer hex
    // strings.
    const std::optional<std::string> spaced = text(name, required, kMaxBodyBytes);
    if (!spaced) {
        return std::nullopt;
    }
    std::string digits;
    std::remove_copy(spaced->begin(), spaced->end(), std::back_inserter(digits), ' ');
    // With size 0 the expected length is taken from the input itself: "12 34 AB" becomes "1234AB",
    // 6 digits, so 3 bytes.
    const cli::BytesOrError parsed = cli::parse_hex(digits, size > 0 ? size : digits.size() / 2);
    if (!parsed.error.empty()) {
        // When the caller set no size, the length given to parse_hex was only derived from the
        // input, so the client gets a description of the format instead of the parser's message.
        throw ApiError(400, std::string("field \"") + name + "\": " +
                                (size > 0 ? parsed.error : "hex pairs, e.g. \"12 34 AB\""));
    }
    return parsed.value;
}

}  // namespace fee_bench::console

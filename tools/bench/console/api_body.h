// Request bodies of the bench API: one JSON object whose fields are all known, each of the
// expected type and range. Anything else is an ApiError with a message that says what was
// wrong, raised before anything is changed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fee_bench::console {

using Json = nlohmann::json;

class ApiError : public std::runtime_error {
  public:
    ApiError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// JSON text for the wire: a byte that is not UTF-8 (a file name in the bench directory, say)
// becomes U+FFFD instead of failing the answer.
inline std::string to_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Requests larger than this are refused before they are parsed.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024;

class Body {
  public:
    // Parses text as a JSON object with no fields but the allowed ones; an empty body is {}.
    Body(std::string_view text, std::initializer_list<std::string_view> allowed);

    bool has(const char* name) const { return object_.contains(name); }
    bool is_null(const char* name) const { return has(name) && object_.at(name).is_null(); }
    // Each throws ApiError (400) when the field is required and missing, or has another type,
    // or lies outside [min, max].
    std::optional<bool> boolean(const char* name, bool required) const;
    std::optional<std::string> text(const char* name, bool required,
                                    std::size_t max_length = 256) const;
    std::optional<std::int64_t> integer(const char* name, bool required, std::int64_t min,
                                        std::int64_t max) const;
    // Hex pairs, spaces between them allowed, of exactly `size` bytes (any size when 0).
    std::optional<std::vector<std::uint8_t>> bytes(const char* name, bool required,
                                                   std::size_t size) const;

  private:
    const Json* field(const char* name, bool required) const;
    Json object_;
};

}  // namespace fee_bench::console

// The tools' one JSON library. Objects keep their members in the order they were added, so a
// tool's output reads in the order its documentation lists it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace fee_json {

using Json = nlohmann::ordered_json;

// One line of JSON text. A byte that is not UTF-8 (a device server's words, a file name)
// becomes U+FFFD instead of failing the output.
template <class Value>
std::string json_text(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace fee_json

// A JSON object built field by field, for fee-bench's --json output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/common/report.h"

namespace fee_bench {

class JsonObject {
  public:
    JsonObject& text(std::string_view key, std::string_view value) {
        return raw(key, cli::json_string(value));
    }
    JsonObject& number(std::string_view key, long long value) {
        return raw(key, std::to_string(value));
    }
    JsonObject& boolean(std::string_view key, bool value) {
        return raw(key, value ? "true" : "false");
    }
    JsonObject& texts(std::string_view key, const std::vector<std::string>& values) {
        std::string list = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            list.append(i > 0 ? "," : "").append(cli::json_string(values[i]));
        }
        return raw(key, list.append("]"));
    }
    // A value already in JSON (an object or a list of them).
    JsonObject& raw(std::string_view key, std::string_view json) {
        body_.append(body_.empty() ? "" : ",").append(cli::json_string(key)).append(":");
        body_.append(json);
        return *this;
    }
    std::string str() const { return std::string("{").append(body_).append("}"); }

  private:
    std::string body_;
};

}  // namespace fee_bench

// What one library call did, in a form both output styles print: the function and its
// arguments, the status it returned, whether that means success, and the outputs.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Field {
    enum class Kind { Number, Text, TextList };
    std::string key;
    Kind kind = Kind::Text;
    std::string text;               // Number: the decimal digits; Text: the text
    std::vector<std::string> list;  // TextList
    long long value = 0;            // Number

    static Field number(std::string key, long long value) {
        return {std::move(key), Kind::Number, std::to_string(value), {}, value};
    }
    static Field string(std::string key, std::string value) {
        return {std::move(key), Kind::Text, std::move(value), {}, 0};
    }
    static Field strings(std::string key, std::vector<std::string> values) {
        return {std::move(key), Kind::TextList, {}, std::move(values), 0};
    }
};

struct Outcome {
    std::string verb;
    std::string function;  // the export called; empty when the tool failed before calling
    std::vector<Field> args;
    bool called = false;     // false: the call could not be made (see error)
    bool has_status = true;  // false for calls that return nothing
    long long status = 0;
    bool ok = false;
    std::vector<Field> outputs;  // only on success
    std::string error;           // why the call could not be made, or a note on a failure
    std::string reason;          // a failed call: why, as the library's trace tells it

    // The call was made and returned status; success is the library's own success value.
    void finish(long long returned, long long success) {
        called = true;
        status = returned;
        ok = returned == success;
    }
};

}  // namespace cli

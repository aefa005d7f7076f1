// Readable names for table-driven test cases: the case's `what`, as an identifier.
#pragma once

#include <cctype>
#include <string>

namespace test_support {

struct NameFromWhat {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (std::isalnum(static_cast<unsigned char>(ch)) == 0) {
                ch = '_';
            }
        }
        return name + "_" + std::to_string(info.index);
    }
};

}  // namespace test_support

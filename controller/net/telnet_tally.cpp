/*
 * Looks each command up in a fixed table kept in arrival order; repeats and kinds that find no
 * room only raise counters, which the summary turns into text.
 */
#include "controller/net/telnet_tally.h"

#include <algorithm>

namespace ventrix::telnet {
namespace {

bool same(const Command& a, const Command& b) {
    // Lengths are compared before bytes, so std::equal stays within b's sub_length.
    return a.verb == b.verb && a.option == b.option && a.sub_length == b.sub_length &&
           std::equal(a.sub, a.sub + a.sub_length, b.sub);
}

}  // namespace

bool Tally::first_of_kind(const Command& command) {
    for (std::size_t i = 0; i < kind_count_; ++i) {
        if (same(kinds_[i].first, command)) {
            ++kinds_[i].repeats;
            ++repeats_;
            return false;
        }
    }
    if (kind_count_ == kKinds) {
        ++others_;
        return false;
    }
    // Repeats exclude the first, which the true return reports: three equal commands leave 2.
    kinds_[kind_count_++] = Kind{command, 0};
    return true;
}

void Tally::describe_unwritten(platform::TraceText& out) const {
    const char* separator = "";
    for (std::size_t i = 0; i < kind_count_; ++i) {
        if (kinds_[i].repeats == 0) {
            continue;
        }
        out.add(separator);
        describe(kinds_[i].first, out);
        out.add(" ").number(static_cast<long long>(kinds_[i].repeats)).add(" more times");
        separator = ", ";
    }
    if (others_ > 0) {
        // repeats_ is above 0 exactly when the loop wrote a kind, so the semicolon never leads.
        out.add(repeats_ > 0 ? "; " : "").number(static_cast<long long>(others_));
        out.add(" commands of further kinds");
    }
}

}  // namespace ventrix::telnet

/*
 * Holds the table of faults that can be planned and moves a plan between its text form and a list
 * of pointers into that table. A reader call takes its fault by ordinal, which shortens the plan
 * in memory; the caller has to write the plan back as text for other processes to see the change.
 * Taking a fault only hands over its entry, and carrying it out is left to the caller.
 */
#include "sim/bench/reader_faults.h"

#include <algorithm>

#include "reader/vendor_calls.h"
#include "sim/reader/simreader_control.h"

namespace simbench {
namespace {

using tagwell::vendor_ordinal;

constexpr int kOpen = vendor_ordinal("open_reader");
// A host's search for a card starts with the request call.
constexpr int kSearch = vendor_ordinal("request_card");
constexpr int kAuthenticate = vendor_ordinal("authenticate");
constexpr int kRead = vendor_ordinal("read_block");
constexpr int kWrite = vendor_ordinal("write_block");

// Plans point at these entries, which live as long as the program, so the pointers do not dangle.
// The names are also what the plan's text holds: after a rename, lines with the old name are
// skipped.
constexpr std::array<ReaderFault, 8> kFaults{{
    {"fail-open", ReaderFaultKind::Fail, kOpen, SIMREADER_UNPLUGGED_HANDLE,
     "the next open finds no reader"},
    {"fail-search", ReaderFaultKind::Fail, kSearch, SIMREADER_NO_CARD,
     "the next search finds no card"},
    {"fail-authenticate", ReaderFaultKind::Fail, kAuthenticate, SIMREADER_AUTH_FAILED,
     "the next authentication is refused"},
    {"fail-read", ReaderFaultKind::Fail, kRead, SIMREADER_ACCESS_DENIED,
     "the next block read fails"},
    {"fail-write", ReaderFaultKind::Fail, kWrite, SIMREADER_ACCESS_DENIED,
     "the next block write fails"},
    {"lift-at-authenticate", ReaderFaultKind::Lift, kAuthenticate, SIMREADER_NO_CARD,
     "the card leaves the field at the next authentication"},
    {"lift-at-read", ReaderFaultKind::Lift, kRead, SIMREADER_NO_CARD,
     "the card leaves the field at the next block read"},
    {"lift-at-write", ReaderFaultKind::Lift, kWrite, SIMREADER_NO_CARD,
     "the card leaves the field at the next block write"},
}};

}  // namespace

const std::array<ReaderFault, 8>& reader_faults() {
    return kFaults;
}

const ReaderFault* find_reader_fault(std::string_view name) {
    const auto it = std::find_if(kFaults.begin(), kFaults.end(),
                                 [name](const ReaderFault& f) { return f.name == name; });
    return it == kFaults.end() ? nullptr : &*it;
}

std::string reader_fault_names() {
    std::string text;
    for (const ReaderFault& f : kFaults) {
        text.append(text.empty() ? "" : ", ").append(f.name);
    }
    return text;
}

ReaderFaultPlan reader_plan_from_text(std::string_view text) {
    ReaderFaultPlan plan;
    while (!text.empty()) {
        // Without a final newline find gives npos, which min turns into the text's length. The
        // same clamp below keeps end + 1 from passing the end: a last line "fail-read" has end 9
        // and removes 9, not 10.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (const ReaderFault* fault = find_reader_fault(line)) {
            // A name on two lines is planned twice and so affects two calls.
            plan.push_back(fault);
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return plan;
}

std::string reader_plan_to_text(const ReaderFaultPlan& plan) {
    std::string text;
    for (const ReaderFault* fault : plan) {
        text.append(fault->name).append("\n");
    }
    return text;
}

const ReaderFault* take_reader_fault(ReaderFaultPlan& plan, int ordinal) {
    // Faults for other calls are passed over and stay planned. With "fail-write", "lift-at-read",
    // "fail-read", the first read takes the lift, the second the failure, and the write's fault
    // still waits.
    const auto it = std::find_if(plan.begin(), plan.end(),
                                 [ordinal](const ReaderFault* f) { return f->ordinal == ordinal; });
    if (it == plan.end()) {
        return nullptr;
    }
    // The pointer is copied out first because erase invalidates the iterator.
    const ReaderFault* fault = *it;
    plan.erase(it);
    return fault;
}

}  // namespace simbench

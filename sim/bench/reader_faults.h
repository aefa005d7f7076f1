// Faults planned for the simulated reader's next calls, kept in the bench directory (the file
// reader.faults, one fault's name a line) so that whoever plans them, the console say, and the
// hosts' reader calls share them. Each is used up by the first call it applies to, in the
// order planned; a call takes at most one. Pure.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace simbench {

enum class ReaderFaultKind : unsigned char {
    Fail,  // the call does nothing and returns status
    Lift,  // the card leaves the field as the call begins (the field is emptied)
};

struct ReaderFault {
    std::string_view name;
    ReaderFaultKind kind;
    int ordinal;  // the reader call it applies to
    int status;   // what a failed call returns (the open call: its handle)
    std::string_view words;
};

// Every fault that can be planned, by name.
const std::array<ReaderFault, 8>& reader_faults();
const ReaderFault* find_reader_fault(std::string_view name);
// The faults' names, comma separated, for messages.
std::string reader_fault_names();

using ReaderFaultPlan = std::vector<const ReaderFault*>;

// Lines that name no fault are skipped.
ReaderFaultPlan reader_plan_from_text(std::string_view text);
std::string reader_plan_to_text(const ReaderFaultPlan& plan);

// Removes and returns the first planned fault for the call of ordinal; null when none.
const ReaderFault* take_reader_fault(ReaderFaultPlan& plan, int ordinal);

}  // namespace simbench

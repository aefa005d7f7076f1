// How long one read waits for a whole reply in this build of the controller code. The choice
// is made at link time, never at run time: the shipped libraries link read_budget_shipped.cpp
// and wait kReadBudgetMs; the static core the tests link takes read_budget_test_core.cpp, so
// that a scenario ending in a time-out waits a tenth of it. Nothing a host or its environment
// does can change the shipped libraries' wait.
#pragma once

namespace ventrix {

// The test core's budget: long enough for any reply on a loaded machine (a whole exchange on a
// pseudo-terminal takes a few milliseconds), short enough that a silent case costs little.
inline constexpr int kTestCoreReadBudgetMs = 200;

// The read budget, in milliseconds, of the library this code was linked into.
int read_budget_ms();

}  // namespace ventrix

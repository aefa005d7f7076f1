// The time-outs every port backend sets: a whole reply must arrive within the read budget; a
// write of n bytes may take n times the per-byte budget. The decoder and the tools judge a line
// by the shipped libraries' numbers.
//
// How long one read waits for a whole reply in this build of the controller code is chosen at
// link time, never at run time: the shipped libraries link read_budget_shipped.cpp and wait
// kReadBudgetMs; the static core the tests link takes read_budget_test_core.cpp, so that a
// scenario ending in a time-out waits a tenth of it. Nothing a host or its environment does can
// change the shipped libraries' wait.
#pragma once

namespace ventrix {

inline constexpr int kReadBudgetMs = 2000;
inline constexpr int kWriteBudgetMsPerByte = 100;

// The test core's budget: long enough for any reply on a loaded machine (a whole exchange on a
// pseudo-terminal takes a few milliseconds), short enough that a silent case costs little.
inline constexpr int kTestCoreReadBudgetMs = 200;

// The read budget, in milliseconds, of the library this code was linked into.
int read_budget_ms();

}  // namespace ventrix

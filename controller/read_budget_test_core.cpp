// The static core's read budget: tests wait the short one wherever a scenario needs a
// time-out; the shipped libraries' 2000 ms is proven against them, not here.
#include "controller/read_budget.h"

namespace ventrix {

int read_budget_ms() {
    return kTestCoreReadBudgetMs;
}

}  // namespace ventrix

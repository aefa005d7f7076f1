// The shipped libraries' read budget: the controller's reply time-out.
#include "controller/com_port.h"
#include "controller/read_budget.h"

namespace ventrix {

int read_budget_ms() {
    return kReadBudgetMs;
}

}  // namespace ventrix

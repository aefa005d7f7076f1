/*
 * Compares and clears the code under one lock, so two simultaneous visits cannot both spend it.
 */
#include "tools/bench/console/login_code.h"

#include "tools/bench/console/door_policy.h"

namespace fee_bench::console {

bool LoginCode::spend(std::string_view offered) {
    std::lock_guard lock(mutex_);
    if (!same_secret(offered, code_)) {
        return false;
    }
    code_.clear();
    return true;
}

}  // namespace fee_bench::console

/*
 * Sets the flag before waking, so a woken thread finds it set.
 */
#include "sim/controller/stop_signal.h"

namespace sim {

void StopSignal::raise() {
    raised_ = true;
    wake_.wake();
}

}  // namespace sim

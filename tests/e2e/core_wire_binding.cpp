// The wire scenarios against the static core, linked in: exports and internal commands.
#include "tests/e2e/wire_bindings.h"

namespace wire_test {

bool wire_binding_has_internal_commands() {
    return true;
}

std::unique_ptr<WireBinding> make_wire_binding() {
    auto b = std::make_unique<e2e::NativeWireBinding>();
    b->calls = linked_calls();
    return b;
}

}  // namespace wire_test

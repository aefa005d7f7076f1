// The wire scenarios against the shipped shared library, loaded with dlopen: its ten exports.
#include "tests/e2e/ventrix_api.h"
#include "tests/e2e/wire_bindings.h"

namespace wire_test {

bool wire_binding_has_internal_commands() {
    return false;
}

std::unique_ptr<WireBinding> make_wire_binding() {
    const e2e::VentrixApi& api = e2e::ventrix();
    auto b = std::make_unique<e2e::NativeWireBinding>();
    b->calls.total = api.total;
    b->calls.by_index = api.by_index;
    b->calls.recent = api.recent;
    b->calls.delete_index = api.delete_index;
    b->calls.delete_all = api.delete_all;
    b->calls.add_list = api.add_list;
    b->calls.clear_list = api.clear_list;
    b->calls.set_time = api.set_time;
    b->calls.erase_flash = api.erase_flash;
    b->calls.deinit = api.deinit;
    return b;
}

}  // namespace wire_test

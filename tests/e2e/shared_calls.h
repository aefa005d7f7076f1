// The ten exports of the shipped native library, loaded once per test program with dlopen and
// resolved by name into the scenarios' function table.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/controller_binding.h"
#include "tests/support/shared_library.h"

namespace e2e {

inline const controller_test::ControllerCalls& shared_calls() {
    static const test_support::SharedLibrary lib(VENTRIX_LIBRARY);
    static const controller_test::ControllerCalls calls = [] {
        controller_test::ControllerCalls c;
        const bool all = controller_test::resolve_exports(
            [](const char* name) { return lib.has(name) ? lib.get<void>(name) : nullptr; }, c);
        EXPECT_TRUE(all) << "an export is missing from " << VENTRIX_LIBRARY;
        return c;
    }();
    return calls;
}

}  // namespace e2e

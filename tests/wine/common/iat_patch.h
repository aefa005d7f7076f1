// The tools' import table patch, which the tests use to watch the calls the shipped DLL makes
// into the system without rebuilding it.
#pragma once

#include "tools/common/import_patch_win32.h"

namespace wine_test {

using cli::patch_import;

}  // namespace wine_test

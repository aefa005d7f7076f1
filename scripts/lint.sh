#!/usr/bin/env bash
# clang-format and clang-tidy over the project's own C++ sources (not third-party code).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^build/')
clang-format --dry-run -Werror "${files[@]}"
[ -f build/linux/compile_commands.json ] || { echo "lint: configure the linux preset first" >&2; exit 1; }
# Only translation units of the native build (the Windows-only sources are checked by the
# cross compilers' warnings).
mapfile -t units < <(python3 - <<'PY'
import json
for e in json.load(open("build/linux/compile_commands.json")):
    f = e["file"]
    if "/build/" not in f and "/usr/" not in f:
        print(f)
PY
)
printf '%s\n' "${units[@]}" | sort -u | xargs -P "$(nproc)" -n 4 clang-tidy -p build/linux --quiet 2>/dev/null
echo "lint: clean"

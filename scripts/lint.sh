#!/usr/bin/env bash
# clang-format and clang-tidy over exactly the project's tracked C++ sources. Fails when there is
# nothing to lint or a tool reports anything or fails to run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "lint: no tracked sources found" >&2; exit 1; }
clang-format --dry-run -Werror "${files[@]}"

db=build/linux/compile_commands.json
[ -f "$db" ] || { echo "lint: configure the linux preset first" >&2; exit 1; }
# Headers the build writes (the console page) must exist before clang-tidy reads their includers.
cmake --build build/linux --target generated_sources >/dev/null ||
    { echo "lint: could not write the generated sources in build/linux" >&2; exit 1; }
# The tracked translation units of the native build (the Windows-only sources are checked by the
# cross compilers' warnings).
mapfile -t units < <(python3 - "$db" "$root" "${files[@]}" <<'PY'
import json, os, sys
db, root, tracked = sys.argv[1], sys.argv[2], sys.argv[3:]
built = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(db))}
for f in tracked:
    if f.endswith(".cpp") and os.path.realpath(os.path.join(root, f)) in built:
        print(f)
PY
)
[ ${#units[@]} -gt 0 ] || { echo "lint: no tracked translation unit in $db" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# clang-tidy prints "N warnings generated." for suppressed warnings; anything else it says counts.
if ! printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/linux --quiet \
    >"$log" 2>&1; then
    grep -v 'warnings\? generated\.$' "$log" >&2 || true
    echo "lint: clang-tidy failed" >&2
    exit 1
fi
if grep -v 'warnings\? generated\.$' "$log" | grep -q .; then
    grep -v 'warnings\? generated\.$' "$log" >&2
    echo "lint: clang-tidy reported findings" >&2
    exit 1
fi
echo "lint: clean (${#files[@]} files formatted, ${#units[@]} units checked)"

#!/usr/bin/env bash
# Runs the exchange benchmark natively and the timing program under Wine for both Windows
# builds, then prints one table. Nothing here passes or fails on a figure.
#
#   bench/run.sh [--build] [--min-time S] [--count N] [--silent N] [--no-wine]
#
# --build first builds the benchmark targets of the linux, windows-x86 and windows-x64
# presets (configured already); --min-time is Google Benchmark's per benchmark (default 2 s);
# --count the exchanges timed under Wine (default 5000); --silent the silent-controller
# exchanges, 2 s each (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=no
min_time=2
count=5000
silent=3
wine_targets=(windows-x86 windows-x64)
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=yes; shift ;;
        --min-time) min_time=$2; shift 2 ;;
        --count) count=$2; shift 2 ;;
        --silent) silent=$2; shift 2 ;;
        --no-wine) wine_targets=(); shift ;;
        *) sed -n '2,11p' "$0" >&2; exit 2 ;;
    esac
done

if [ $build = yes ]; then
    cmake --build --preset linux --target exchange_bench bench-responder
    for t in "${wine_targets[@]}"; do
        cmake --build --preset "$t" --target wine_exchange_timing ventrix
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== native (Google Benchmark, min time ${min_time} s)"
BENCH_SILENT_ITERATIONS=$silent build/linux/bench/exchange_bench --benchmark_min_time="$min_time" \
    --benchmark_out="$work/native.json" --benchmark_out_format=json
for t in "${wine_targets[@]}"; do
    echo "== $t under Wine ($count exchanges)"
    bench/run-wine-bench.sh --build "build/$t" --native build/linux --count "$count" \
        --silent-count "$silent" | tee "$work/$t.txt"
done

python3 - "$work" "${wine_targets[@]}" <<'PY'
import json, sys
work, targets = sys.argv[1], sys.argv[2:]
runs = {b["name"].split("/")[0]: b for b in json.load(open(f"{work}/native.json"))["benchmarks"]}

def us(name):
    b = runs.get(name)
    if b is None or b.get("error_occurred"):
        return None
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
    return b["real_time"] * scale

def fmt(v, spec="{:.1f}"):
    return "—" if v is None else spec.format(v)

floor = us("BM_TermiosFloor")
wire_us = runs["BM_Ventrix"]["wire_ms"] * 1000 if "BM_Ventrix" in runs else 45833.3
rows = []
ours = us("BM_Ventrix")
lat = runs.get("BM_VentrixReadLatency", {})
silent = runs.get("BM_VentrixSilent", {})
rows.append(["native", fmt(ours), fmt(us("BM_LibSerial")), fmt(floor),
             fmt(ours / floor if ours and floor else None, "{:.2f}×"),
             fmt(ours / wire_us * 100 if ours else None, "{:.3f} %"),
             "{:.0f} / {:.0f} / {:.0f} ({:.0f})".format(
                 lat.get("reply_latency_median_us", 0), lat.get("reply_latency_p99_us", 0),
                 lat.get("reply_latency_max_us", 0), lat.get("replies_over_2ms", 0)),
             fmt(us("BM_VentrixSilent") / 1000 if us("BM_VentrixSilent") else None, "{:.1f}")
             + (" (max {:.1f})".format(2000 + silent["over_timeout_max_ms"]) if silent else "")])
for t in targets:
    kv = {}
    for line in open(f"{work}/{t}.txt"):
        parts = line.split()
        if len(parts) == 2:
            kv[parts[0]] = parts[1]
    get = lambda k: float(kv[k]) if k in kv else None
    mean = get("exchange_mean_us")
    rows.append([f"{t} (Wine)", fmt(mean), "—", "—",
                 fmt(mean / floor if mean and floor else None, "{:.2f}×"),
                 fmt(get("pct_of_wire"), "{:.3f} %"),
                 "{:.0f} / {:.0f} / {:.0f} ({:.0f})".format(
                     get("reply_to_return_median_us") or 0, get("reply_to_return_p99_us") or 0,
                     get("reply_to_return_max_us") or 0, get("replies_over_2ms") or 0),
                 fmt(get("silent_mean_ms")) + " (max {})".format(fmt(get("silent_max_ms")))])

head = ["target", "our exchange µs", "libserial µs", "termios floor µs", "ratio to floor",
        "% of wire time", "reply latency µs med / p99 / max (>2 ms)", "silent ms mean (max)"]
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
print()
print(f"wire time of the exchange at 9600 baud, 10 bits a byte: {wire_us / 1000:.3f} ms")
print(line(head))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
print()
print("reply latency: native = last reply byte written -> our ComRead returned;")
print("               Wine   = last reply byte written -> Pelmora_GetRcdByIndex returned.")
print("native reply latency of every exchange (µs, median / p99 / max, count over 2 ms):")
for name, what in [("BM_Ventrix", "ours, to the export's return"),
                   ("BM_VentrixReadLatency", "ours, to ComRead's return"),
                   ("BM_LibSerial", "libserial, to Read's return"),
                   ("BM_TermiosFloor", "termios floor, to the read's return")]:
    b = runs.get(name)
    if b and not b.get("error_occurred"):
        print("  {:<38} {:>7.1f} / {:>7.1f} / {:>7.1f}  ({:.0f} of {})".format(
            what, b["reply_latency_median_us"], b["reply_latency_p99_us"],
            b["reply_latency_max_us"], b["replies_over_2ms"], b["iterations"]))
PY

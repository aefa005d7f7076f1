#!/usr/bin/env bash
# Runs the exchange benchmark natively and the timing program under Wine for both Windows
# builds, then prints one table. Nothing here passes or fails on a figure.
#
#   benchmarks/run.sh [--build] [--min-time S] [--repetitions N] [--count N] [--silent N] [--no-wine]
#
# --build first builds the benchmark targets of the linux, windows-x86 and windows-x64
# presets (configured already). Natively each benchmark runs --repetitions times (default 5)
# for --min-time seconds (default 0.5), the repetitions of all benchmarks interleaved at
# random so a change in machine load hits all of them alike; the table shows the median. The
# library's ratio to the floor is each repetition's own, from calls paired one by one in random
# order (the median and the spread of the repetitions). --count: exchanges timed under Wine
# (default 5000); --silent: silent-controller exchanges, 2 s each (default 3); --net N: pairs
# of each mapped-port row of net_exchange_timing (default 200; 0 leaves it out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=no
min_time=0.5
repetitions=5
count=5000
silent=3
net=200
wine_targets=(windows-x86 windows-x64)
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=yes; shift ;;
        --min-time) min_time=$2; shift 2 ;;
        --repetitions) repetitions=$2; shift 2 ;;
        --count) count=$2; shift 2 ;;
        --silent) silent=$2; shift 2 ;;
        --net) net=$2; shift 2 ;;
        --no-wine) wine_targets=(); shift ;;
        *) sed -n '2,15p' "$0" >&2; exit 2 ;;
    esac
done

if [ $build = yes ]; then
    cmake --build --preset linux --target exchange_bench bench-responder paced_counters \
        net_exchange_timing
    for t in "${wine_targets[@]}"; do
        cmake --build --preset "$t" --target wine_exchange_timing ventrix
    done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== native (Google Benchmark, $repetitions interleaved repetitions of ${min_time} s)"
BENCH_SILENT_ITERATIONS=$silent build/linux/benchmarks/exchange_bench --benchmark_min_time="$min_time" \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$work/native.json" --benchmark_out_format=json
echo "== counters reads against the simulator with --pace (own pty, then a socat pair)"
build/linux/benchmarks/paced_counters --reads 50
VENTRIX_SIM_REACH=linked-pair build/linux/benchmarks/paced_counters --reads 50
if [ "$net" -gt 0 ]; then
    echo "== counters reads over mapped ports ($net pairs a row, in random order)"
    build/linux/benchmarks/net_exchange_timing --count "$net" --opens 10 | tee "$work/net.txt" ||
        echo "(net_exchange_timing did not run: it needs ser2net and python3-serial)"
fi
for t in "${wine_targets[@]}"; do
    echo "== $t under Wine ($count exchanges)"
    benchmarks/run-wine-bench.sh --build "build/$t" --native build/linux --count "$count" \
        --silent-count "$silent" | tee "$work/$t.txt"
done

python3 - "$work" "${wine_targets[@]}" <<'PY'
import json, statistics, sys
work, targets = sys.argv[1], sys.argv[2:]
# Native: the repetitions of each benchmark (aggregates are recomputed here).
reps = {}
for b in json.load(open(f"{work}/native.json"))["benchmarks"]:
    if b.get("run_type") == "iteration" and not b.get("error_occurred"):
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        reps.setdefault(b["name"].split("/")[0], []).append(dict(b, us=b["real_time"] * scale))

WIRE_MS = next(r["wire_ms"] for rs in reps.values() for r in rs if "wire_ms" in r)

def native(name):
    rs = reps.get(name)
    if not rs:
        return None
    return {"us": statistics.median(r["us"] for r in rs),
            "med": statistics.median(r.get("reply_latency_median_us", 0) for r in rs),
            "p99": max(r.get("reply_latency_p99_us", 0) for r in rs),
            "max": max(r.get("reply_latency_max_us", 0) for r in rs),
            "over": sum(r.get("replies_over_2ms", 0) for r in rs),
            "n": sum(r["iterations"] for r in rs),
            "silent_min": min(r.get("over_timeout_min_ms", 0) for r in rs),
            "silent_max": max(r.get("over_timeout_max_ms", 0) for r in rs)}

def fmt(v, pattern="{:.1f}"):
    return "—" if v is None else pattern.format(v)

def ratio(a, b):
    return fmt(a / b if a and b else None, "{:.2f}×")

def latency(med, p99, mx, over):
    return "{:.0f} / {:.0f} / {:.0f} ({:.0f})".format(med, p99, mx, over)

ours, lib, floor = native("BM_Ventrix"), native("BM_LibSerial"), native("BM_TermiosFloor")
read, silent = native("BM_VentrixReadLatency"), native("BM_VentrixSilent")
# Each repetition's ratio of the calls paired one by one: the median, and the spread.
paired = reps.get("BM_PairedLibraryToFloor", [])
ratios = [r["ratio"] for r in paired]
paired_ratio = ("{:.2f}× ({:.2f}–{:.2f})".format(statistics.median(ratios), min(ratios),
                                                 max(ratios)) if ratios else "—")

def med_p99(med, p99):
    return "—" if med is None else "{:.1f} / {:.0f}".format(med, p99 or 0)

def paired_side(side):
    if not paired:
        return "—"
    return med_p99(statistics.median(r[side + "_median_us"] for r in paired),
                   max(r[side + "_p99_us"] for r in paired))

rows = [["native", paired_side("library"), fmt(lib and lib["us"]), paired_side("floor"),
         paired_ratio,
         fmt(ours and ours["us"] / (WIRE_MS * 10), "{:.3f} %"),
         latency(read["med"], read["p99"], read["max"], read["over"]) if read else "—",
         fmt(silent and silent["us"] / 1000) +
         (" ({:.1f}–{:.1f})".format(2000 + silent["silent_min"], 2000 + silent["silent_max"])
          if silent else "")]]

breakdowns = {}
for t in targets:
    kv = {}
    for line in open(f"{work}/{t}.txt"):
        parts = line.split()
        if len(parts) == 2:
            kv[parts[0]] = parts[1]
    get = lambda k: float(kv[k]) if k in kv else None
    dll_med, w32_med = get("dll_median_us"), get("win32_median_us")
    rows.append([f"{t} (Wine)", med_p99(dll_med, get("dll_p99_us")), "—",
                 med_p99(w32_med, get("win32_p99_us")), ratio(dll_med, w32_med),
                 fmt(get("dll_pct_of_wire"), "{:.3f} %"),
                 latency(get("dll_reply_to_return_median_us") or 0,
                         get("dll_reply_to_return_p99_us") or 0,
                         get("dll_reply_to_return_max_us") or 0, get("dll_replies_over_2ms") or 0),
                 fmt(get("silent_mean_ms")) + " ({}–{})".format(fmt(get("silent_min_ms")),
                                                                fmt(get("silent_max_ms")))])
    breakdowns[t] = ([(k[len("win32_step_"):-len("_us")], v) for k, v in kv.items()
                      if k.startswith("win32_step_")],
                     latency(get("win32_reply_to_read_median_us") or 0,
                             get("win32_reply_to_read_p99_us") or 0,
                             get("win32_reply_to_read_max_us") or 0,
                             get("win32_replies_over_2ms") or 0), kv.get("exchanges", "?"))

head = ["target", "our exchange µs med / p99", "libserial µs", "floor µs med / p99",
        "ratio to floor", "% of wire time",
        "reply latency µs med / p99 / max (>2 ms)", "silent ms mean (min–max)"]
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
print()
print(f"wire time of the exchange (14 + 30 bytes) at 9600 baud, 10 bits a byte: {WIRE_MS:.3f} ms")
print(line(head))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
print()
print("floor: termios + poll natively; the same exchange written directly on Win32 under Wine.")
print("ratio to floor: of calls paired one by one in random order. Natively the median (min–max)")
print("of the repetitions' ratios (summed times) and the worst p99; under Wine the ratio of the")
print("medians of one run. libserial: the median of its repetitions' means.")
if paired:
    print("native paired repetitions, library / floor median and p99 (µs), ratio, added µs a call:")
    for r in paired:
        print("  {:>8.1f} / {:>8.1f}  p99 {:>8.1f} / {:>8.1f}  {:.3f}×  {:+.1f}".format(
            r["library_median_us"], r["floor_median_us"], r["library_p99_us"], r["floor_p99_us"],
            r["ratio"], r["extra_us"]))
print("reply latency: native = last reply byte written -> our ComRead returned;")
print("               Wine   = last reply byte written -> Pelmora_GetRcdByIndex returned")
print("                        (ComRead is not exported: this includes the CloseHandle).")
print("native reply latency (µs, median / worst p99 / max, count over 2 ms of all exchanges):")
for name, what in [("BM_Ventrix", "ours, to the export's return"),
                   ("BM_VentrixReadLatency", "ours, to ComRead's return"),
                   ("BM_LibSerial", "libserial, to Read's return"),
                   ("BM_TermiosFloor", "termios floor, to the read's return")]:
    n = native(name)
    if n:
        print("  {:<38} {:>7.1f} / {:>7.1f} / {:>7.1f}  ({:.0f} of {})".format(
            what, n["med"], n["p99"], n["max"], n["over"], n["n"]))
for t, (steps, lat, n) in breakdowns.items():
    print(f"{t} under Wine, {n} exchanges each, DLL and Win32 floor in turns:")
    print(f"  Win32 floor reply latency to ReadFile's return (µs, med / p99 / max (>2 ms)): {lat}")
    print("  Win32 floor call by call (µs): " + ", ".join(f"{k} {v}" for k, v in steps))
PY

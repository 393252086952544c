#!/usr/bin/env bash
# Times quorvel on large random inputs and prints one table row per size.
# Usage: bench/run.sh [RUNS]   (or RUNS=N); sizes via SIZES="1000000 4000000 16000000".
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-${RUNS:-5}}
sizes=${SIZES:-"1000000 4000000 16000000"}
die() { echo "run.sh: $*" >&2; exit 1; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive whole number, got '$runs'"
for n in $sizes; do [[ $n =~ ^[0-9]+$ ]] || die "SIZES must hold whole numbers, got '$n'"; done
[[ -x /usr/bin/time ]] || die "/usr/bin/time (GNU time) is needed"

cd "$root"
cmake --preset default > /dev/null
cmake --build --preset default --target quorvel make_input > /dev/null
quorvel=$root/build/default/quorvel/quorvel
make_input=$root/build/default/bench/make_input

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Median of the numbers on stdin, one per line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "items = n; input_MB = input size in 10^6 bytes; wall_s and rss_MiB = medians of $runs runs;"
echo "ns/item = wall time / n; ns/nlog2n = wall time / (n log2 n): reading grows as n, sorting as n log n"
printf '%10s %9s %8s %9s %8s %10s\n' items input_MB wall_s rss_MiB ns/item ns/nlog2n
for n in $sizes; do
  in=$tmp/input.txt
  "$make_input" "$n" > "$in"
  bytes=$(stat -c %s "$in")
  : > "$tmp/times"
  for ((r = 1; r <= runs; r++)); do
    /usr/bin/time -f '%e %M' -o "$tmp/t" "$quorvel" < "$in" > /dev/null ||
      die "quorvel failed on $n items (run $r): $(cat "$tmp/t")"
    cat "$tmp/t" >> "$tmp/times"
  done
  wall=$(cut -d' ' -f1 "$tmp/times" | median)
  rss=$(cut -d' ' -f2 "$tmp/times" | median)
  awk -v n="$n" -v b="$bytes" -v w="$wall" -v k="$rss" 'BEGIN {
    item = (n > 0) ? sprintf("%.1f", w * 1e9 / n) : "-"
    nlogn = (n > 1) ? sprintf("%.2f", w * 1e9 / (n * log(n) / log(2))) : "-"
    printf "%10d %9.1f %8.2f %9.1f %8s %10s\n", n, b / 1e6, w, k / 1024, item, nlogn
  }'
  rm -f "$in"
done

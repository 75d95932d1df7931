#!/bin/sh
# run_fuzzer.sh FUZZER WORK SEEDS SECONDS|replay
# Fuzzes for SECONDS with WORK/corpus (kept between runs) and the read-only
# SEEDS; crash inputs land in WORK/artifacts. With "replay", runs every input
# of both once instead. The exit status is the fuzzer's: non-zero on a find.
set -eu
fuzzer=$1 work=$2 seeds=$3 mode=$4
mkdir -p "$work/corpus" "$work/artifacts"
cd "$work"
if [ "$mode" = replay ]; then
  exec "$fuzzer" -runs=0 -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
fi
exec "$fuzzer" -max_total_time="$mode" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"

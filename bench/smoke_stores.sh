#!/usr/bin/env bash
# The smoke form of the store benchmarks: bench-commands and, when built, the checkout
# benchmark, each once on a tiny generated store, so that a change that breaks either fails
# the test suite. No figure is judged here.
#   bench/smoke_stores.sh build/gen_store build/bench-commands [build/pos-checkout-bench]
set -euo pipefail
gen_store=${1:?path of gen_store}
commands=${2:?path of bench-commands}
checkout=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-smoke-XXXXXX")
trap 'rm -rf "$work"' EXIT
now="2025-06-15 15:00:00"
"$gen_store" --home "$work/store" --seed 42 --now "$now" --customers 200 --orders 2000 \
  --appointments 500 --employees 5 --products 30 --ledger-rows 500 --till >&2
"$commands" --home "$work/store" --now "$now" --runs 2
if [ -n "$checkout" ]; then
  "$checkout" --home "$work/store" --benchmark_min_time=0.01
fi

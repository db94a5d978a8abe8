#!/usr/bin/env bash
# The command-versus-raw figures of bench-commands on the large store (with the marketing rows
# against the fake AI service and the first long read after an upgrade), on the stock ledger
# store and the 20k/200k store's sales ledger, then the checkout benchmark on the large store
# (with the checkouts beside the fill after start). Each store is generated once into STORES
# and reused; the checkout benchmark adds its orders to the large store, dated the real
# present, after every reading of it.
#   bench/commands.sh BUILD_DIR STORES [CHECKOUT_BENCH]
set -euo pipefail
build=${1:?build folder}
stores=${2:?folder of the generated stores}
checkout=${3:-}
src=$(cd "$(dirname "$0")/.." && pwd)
now="2025-06-15 15:00:00"
large="$stores/large"
ledger="$stores/ledger"
mid="$stores/mid"

# A store counts as made once gen_store has finished it (a stopped run leaves no mark).
make_store() {
  local home=$1
  shift
  if [ ! -f "$home/generated" ]; then
    rm -rf "$home"
    mkdir -p "$home"
    local t0=$SECONDS
    "$build/gen_store" --home "$home" --seed 42 --now "$now" "$@"
    echo "generated in $((SECONDS - t0)) s: $(du -sm "$home/.harlun-pos" | cut -f1) MiB" >&2
    touch "$home/generated"
  fi
}
make_store "$large" --customers 200000 --orders 2000000 --appointments 1000000 --employees 40 \
  --products 120 --till
make_store "$ledger" --customers 2000 --orders 20000 --appointments 0 --employees 10 \
  --products 20000 --ledger-rows 2000000
make_store "$mid" --customers 20000 --orders 200000 --appointments 100000 --employees 40 \
  --products 120

port_file=$(mktemp)
python3 "$src/tests/fakes/fake_ai.py" >"$port_file" &
fake=$!
trap 'kill "$fake" 2>/dev/null; rm -f "$port_file"' EXIT
until [ -s "$port_file" ]; do sleep 0.1; done
port=$(head -n 1 "$port_file")

echo "== large store: $(uptime)"
"$build/bench-commands" --home "$large" --now "$now" --ai-url "http://127.0.0.1:$port" --upgrade
echo "== the sales ledger on the 20k/200k store, against the large store's above: $(uptime)"
"$build/bench-commands" --home "$mid" --now "$now" --filter get_stock_records
echo "== stock ledger store (20k products): $(uptime)"
"$build/bench-commands" --home "$ledger" --now "$now" \
  --filter get_stock_records,get_inventory_stats
if [ -n "$checkout" ]; then
  echo "== checkout on the large store: $(uptime)"
  "$checkout" --home "$large" --during-fill --benchmark_min_time=2
fi

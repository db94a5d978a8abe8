#!/usr/bin/env bash
# Measures GET /api/health of the LAN server with wrk and, in the same run, nginx serving a
# 2-byte file on loopback with the same number of worker threads; prints both rates and the
# ratio (LAN server / nginx). With the store generator it also posts the bridge's customer page
# ({"command":"get_customers","args":{}}, 50 of 1,000 customers) with a device token, and
# prints that rate and its ratio to GET /api/health. Then the cost of the session check that
# runs before a body larger than 64 KiB is read: the same cheap command posted with a body just
# under 64 KiB (read at once) and one just over it (the token is looked up from the headers
# first), alternated with GET /api/health for [runs] rounds; it prints the medians, the ratio
# over/under and the check's extra time a request as a share of one health request's time.
# Run it under taskset to keep it on a few cores, or give SERVER_CPUS (a taskset list) to pin
# the LAN server and nginx to the same cores, one worker thread per core, and WRK_CPUS for wrk's
# cores (the comparison of the two servers on one core: SERVER_CPUS=0 WRK_CPUS=1-3).
#   bench/lan_health.sh build/pos-lan-bench-server [seconds] [connections] [build/gen_store] [runs]
# It prints wrk's 99th percentile latency of both servers, their CPU time a health request
# (user + system, from /proc; nginx's master and workers) and its ratio, and the LAN server's
# for the page and its ratio to health; PAGE_ONLY=1 ends after those figures.
set -euo pipefail
server_bin=${1:?path of pos-lan-bench-server}
secs=${2:-5}
conns=${3:-64}
gen_store=${4:-}
runs=${5:-3}
server_pin=() wrk_pin=()
if [ -n "${SERVER_CPUS:-}" ]; then
  server_pin=(taskset -c "$SERVER_CPUS")
  threads=$(taskset -c "$SERVER_CPUS" nproc)
else
  threads=$(nproc)
fi
if [ -n "${WRK_CPUS:-}" ]; then
  wrk_pin=(taskset -c "$WRK_CPUS")
  wrk_cores=$(taskset -c "$WRK_CPUS" nproc)
else
  wrk_cores=$(nproc)
fi
wrk_threads=$(( wrk_cores < 4 ? wrk_cores : 4 ))
wrk_bin=$(type -P wrk)
# The server keeps the product's per-address budgets: each of wrk's connections speaks from a
# loopback address of its own (bench/loopback_sources.cpp), as the shop's devices would.
sources_lib="$(dirname "$server_bin")/libpos-loopback-sources.so"
[ -f "$sources_lib" ] || { echo "missing $sources_lib" >&2; exit 1; }
wrk() {
  LD_PRELOAD="$sources_lib" POS_BENCH_SOURCE_FIRST=127.0.1.1 POS_BENCH_SOURCES=250 \
    "${wrk_pin[@]}" "$wrk_bin" "$@"
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The LAN server, with its own data directory (a store of 1,000 customers for the bridge).
mkdir -p "$work/home"
if [ -n "$gen_store" ]; then
  "$gen_store" --home "$work/home" --customers 1000 --orders 5000 --appointments 2000 \
    --employees 10 --products 50 >&2
fi
HOME="$work/home" "${server_pin[@]}" "$server_bin" "$threads" >"$work/lan.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q 'Server started on' "$work/lan.out" 2>/dev/null && break
  sleep 0.1
done
lan_port=$(sed -n 's/^Server started on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/lan.out")
[ -n "$lan_port" ] || { cat "$work/lan.out"; echo "LAN server did not start" >&2; exit 1; }

# nginx with a 2-byte file, same worker count, no access log.
mkdir -p "$work/www" "$work/nginx"
printf 'OK' >"$work/www/health"
# nginx's workers may run as another user: let them read the file.
chmod 755 "$work" "$work/www"
chmod 644 "$work/www/health"
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $threads;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
daemon off;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  default_type text/plain;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/health { alias $work/www/health; }
  }
}
CONF
"${server_pin[@]}" nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$nginx_port/api/health" >/dev/null 2>&1 && break
  sleep 0.1
done

check() { [ "$(curl -s "$1")" = "OK" ] || { echo "unexpected answer from $1" >&2; exit 1; }; }
check "http://127.0.0.1:$lan_port/api/health"
check "http://127.0.0.1:$nginx_port/api/health"

# The server's CPU time (user + system) over a wrk run, a request: its clock ticks before and
# after, over the requests wrk counted; kept in $work/cpu.<name> for the summary lines.
# ticks() counts the processes in $measured: the LAN server, or nginx's master and workers.
server_pid=${pids[0]}
nginx_pids="${pids[1]} $(pgrep -P "${pids[1]}" | tr '\n' ' ')"
measured=$server_pid
ticks() { for p in $measured; do awk '{print $14 + $15}' "/proc/$p/stat"; done | awk '{s += $1} END {print s}'; }
cpu_of() {  # name, ticks before; reads the requests from $work/wrk.out
  awk -v t0="$2" -v t1="$(ticks)" -v hz="$(getconf CLK_TCK)" \
    '/ requests in / {printf "%.2f\n", (t1 - t0) / hz * 1e6 / $1}' "$work/wrk.out" >"$work/cpu.$1"
}
rate() {
  local t0; t0=$(ticks)
  wrk -t"$wrk_threads" -c"$conns" -d"${secs}s" --latency "$1" | tee "$work/wrk.out" >&2
  cpu_of "${2:-last}" "$t0"
  awk '/^ +99%/ {print $2}' "$work/wrk.out" >"$work/p99.${2:-last}"
  awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out"
}
echo "== warm-up" >&2
wrk -t1 -c8 -d1s "http://127.0.0.1:$lan_port/api/health" >/dev/null
wrk -t1 -c8 -d1s "http://127.0.0.1:$nginx_port/api/health" >/dev/null
echo "== LAN server GET /api/health" >&2
lan_rps=$(rate "http://127.0.0.1:$lan_port/api/health" health)
echo "== nginx 2-byte file" >&2
measured=$nginx_pids
nginx_rps=$(rate "http://127.0.0.1:$nginx_port/api/health" nginx)
measured=$server_pid

printf 'lan_server_rps=%s nginx_rps=%s ratio=%s (%s threads each, %s connections, %ss)\n' \
  "$lan_rps" "$nginx_rps" "$(awk -v a="$lan_rps" -v b="$nginx_rps" 'BEGIN {printf "%.3f", a/b}')" \
  "$threads" "$conns" "$secs"
# wrk's 99th percentile latency of each.
printf 'p99 lan_server=%s nginx=%s\n' "$(cat "$work/p99.health")" "$(cat "$work/p99.nginx")"
# The CPU time a request of each: on a shared machine the steadier comparison of the two.
printf 'cpu_us_per_request lan_server=%s nginx=%s nginx/lan_server=%s\n' "$(cat "$work/cpu.health")" \
  "$(cat "$work/cpu.nginx")" \
  "$(awk -v a="$(cat "$work/cpu.nginx")" -v b="$(cat "$work/cpu.health")" 'BEGIN {printf "%.3f", a/b}')"

[ -n "$gen_store" ] || exit 0
# A device session of the bench account, and the bridge's customer page through wrk + Lua.
token=$(curl -s -H 'Content-Type: application/json' \
  -d '{"username":"bench","password":"bench-pass","device_name":"bench"}' \
  "http://127.0.0.1:$lan_port/api/auth/login" | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
cat >"$work/bridge.lua" <<LUA
wrk.method = "POST"
wrk.body = '{"command":"get_customers","args":{}}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $token"
LUA
answer=$(curl -s -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
  -d '{"command":"get_customers","args":{}}' "http://127.0.0.1:$lan_port/api/bridge")
python3 -c 'import json,sys; p=json.loads(sys.argv[1]); assert p["total"]==1000 and len(p["data"])==50, p' \
  "$answer" || { echo "unexpected bridge answer" >&2; exit 1; }
wrk -t1 -c8 -d1s -s "$work/bridge.lua" "http://127.0.0.1:$lan_port/api/bridge" >/dev/null
echo "== LAN server POST /api/bridge get_customers" >&2
t0=$(ticks)
wrk -t"$wrk_threads" -c"$conns" -d"${secs}s" -s "$work/bridge.lua" \
  "http://127.0.0.1:$lan_port/api/bridge" | tee "$work/wrk.out" >&2
cpu_of bridge "$t0"
bridge_rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")
printf 'bridge_get_customers_rps=%s health_rps=%s ratio=%s (target >= 0.3)\n' \
  "$bridge_rps" "$lan_rps" "$(awk -v a="$bridge_rps" -v b="$lan_rps" 'BEGIN {printf "%.3f", a/b}')"
printf 'server_cpu_us_per_request health=%s bridge_get_customers=%s bridge/health=%s\n' \
  "$(cat "$work/cpu.health")" "$(cat "$work/cpu.bridge")" \
  "$(awk -v a="$(cat "$work/cpu.bridge")" -v b="$(cat "$work/cpu.health")" 'BEGIN {printf "%.2f", a/b}')"
# PAGE_ONLY=1 stops here: the page's figures without the pre-body rounds.
[ -z "${PAGE_ONLY:-}" ] || exit 0

# The pre-body session check: two bodies of one command, padded to 65,000 and 66,000 bytes.
for size in 65000 66000; do
  python3 - "$size" >"$work/body$size.json" <<'PY'
import sys
size = int(sys.argv[1])
head = '{"command":"get_notifications","args":{"pad":"'
tail = '"}}'
sys.stdout.write(head + "x" * (size - len(head) - len(tail)) + tail)
PY
  answer=$(curl -s -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
    --data-binary @"$work/body$size.json" "http://127.0.0.1:$lan_port/api/bridge")
  python3 -c 'import json,sys; v=json.loads(sys.argv[1]); assert isinstance(v, (list, dict)) and "error" not in v, v' \
    "$answer" || { echo "unexpected bridge answer to $size bytes: $answer" >&2; exit 1; }
  cat >"$work/post$size.lua" <<LUA
local f = io.open("$work/body$size.json", "rb")
wrk.method = "POST"
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $token"
LUA
done
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
health=() under=() over=()
for i in $(seq "$runs"); do
  echo "== round $i: health, bridge 65,000 B, bridge 66,000 B" >&2
  health+=("$(rate "http://127.0.0.1:$lan_port/api/health")")
  wrk -t"$wrk_threads" -c"$conns" -d"${secs}s" -s "$work/post65000.lua" \
    "http://127.0.0.1:$lan_port/api/bridge" >"$work/wrk.out"
  under+=("$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")")
  wrk -t"$wrk_threads" -c"$conns" -d"${secs}s" -s "$work/post66000.lua" \
    "http://127.0.0.1:$lan_port/api/bridge" >"$work/wrk.out"
  over+=("$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")")
  echo "health=${health[-1]} under=${under[-1]} over=${over[-1]}" >&2
done
awk -v h="$(printf '%s\n' "${health[@]}" | median)" \
  -v u="$(printf '%s\n' "${under[@]}" | median)" \
  -v o="$(printf '%s\n' "${over[@]}" | median)" -v n="$runs" 'BEGIN {
  extra = 1 / o - 1 / u
  printf "prebody: health_rps=%.0f bridge_65000B_rps=%.0f bridge_66000B_rps=%.0f over/under=%.3f ", h, u, o, o / u
  printf "check=%.2f us a request = %.1f %% of a health request (%.2f us; target <= 5 %%) (medians of %d rounds)\n", extra * 1e6, 100 * extra * h, 1e6 / h, n
}'

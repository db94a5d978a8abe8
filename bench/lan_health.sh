#!/usr/bin/env bash
# Measures GET /api/health of the LAN server with wrk and, in the same run, nginx serving a
# 2-byte file on loopback with the same number of worker threads; prints both rates and the
# ratio (LAN server / nginx).
#   bench/lan_health.sh build/pos-lan-bench-server [seconds] [connections]
set -euo pipefail
server_bin=${1:?path of pos-lan-bench-server}
secs=${2:-5}
conns=${3:-64}
threads=$(nproc)
wrk_threads=$(( threads < 4 ? threads : 4 ))

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The LAN server, with its own data directory.
mkdir -p "$work/home"
HOME="$work/home" "$server_bin" "$threads" >"$work/lan.out" 2>&1 &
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
nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$nginx_port/api/health" >/dev/null 2>&1 && break
  sleep 0.1
done

check() { [ "$(curl -s "$1")" = "OK" ] || { echo "unexpected answer from $1" >&2; exit 1; }; }
check "http://127.0.0.1:$lan_port/api/health"
check "http://127.0.0.1:$nginx_port/api/health"

rate() {
  wrk -t"$wrk_threads" -c"$conns" -d"${secs}s" "$1" | tee "$work/wrk.out" >&2
  awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out"
}
echo "== warm-up" >&2
wrk -t1 -c8 -d1s "http://127.0.0.1:$lan_port/api/health" >/dev/null
wrk -t1 -c8 -d1s "http://127.0.0.1:$nginx_port/api/health" >/dev/null
echo "== LAN server GET /api/health" >&2
lan_rps=$(rate "http://127.0.0.1:$lan_port/api/health")
echo "== nginx 2-byte file" >&2
nginx_rps=$(rate "http://127.0.0.1:$nginx_port/api/health")

printf 'lan_server_rps=%s nginx_rps=%s ratio=%s (%s threads each, %s connections, %ss)\n' \
  "$lan_rps" "$nginx_rps" "$(awk -v a="$lan_rps" -v b="$nginx_rps" 'BEGIN {printf "%.3f", a/b}')" \
  "$threads" "$conns" "$secs"

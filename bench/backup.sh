#!/usr/bin/env bash
# Backup and restore of a large store against the plain copying they cannot avoid, in one run:
# create_backup against `cp` of harlunai.db into the same folder, and restore_backup of that
# backup against one `cp` for the safety copy plus one for the restored file. The store comes
# from gen_store (a seeded store grown with filler rows to SIZE MiB). Each side runs RUNS
# times, interleaved, after one warm-up each; the medians and the throughput ratios (copy time
# / command time) are printed last. A command's time includes the harness's start (tens of ms),
# without the harness's own start-up integrity check (HARLUN_START_CHECK=off). Also printed: the
# backup and the restore without their check of the image (HARLUN_BACKUP_CHECK=off), and the
# start-up integrity check (PRAGMA quick_check on a read-only connection, the check both commands
# run on their image) of the store alone: a harness call with it less one without. With
# BEFORE_HARNESS set to another build's pos-harness, its restore runs in the same rounds, so that
# a change is measured before and after in one run. Each command is also set against the larger
# of its copies and the check alone (bound ratio = command time / that larger time; target
# <= 1.15): a command whose check runs beside its copy costs about the longer of the two; and
# against sqlite3's own `.backup` followed by a read-only `PRAGMA quick_check`, in series on one
# core (the first of the cores the script may use): for the backup one `.backup` of the store,
# for the restore two (the safety copy, and the image written as a new file); target <= 1.0.
# With STORE_FROM set to a home folder holding .harlun-pos/harlunai.db (e.g.
# a big store made by gen_store beforehand), that store is copied in (never written) instead of
# one generated, and SIZE_MB is not used. STORE_ARGS replaces the generator's counts (the smoke
# test's tiny store).
#   [BEFORE_HARNESS=path] [STORE_FROM=home] bench/backup.sh build/pos-harness build/gen_store \
#     [SIZE_MB] [RUNS]
set -euo pipefail
harness=${1:?path of pos-harness}
gen_store=${2:?path of gen_store}
size_mb=${3:-1024}
runs=${4:-3}
before_harness=${BEFORE_HARNESS:-}
store_from=${STORE_FROM:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/backup-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
home="$work/home"
data="$home/.harlun-pos"
backups="$data/backups"
export HOME="$home" TZ=${TZ:-Asia/Shanghai} HARLUN_START_CHECK=off
unset USERPROFILE

read -ra store_args <<<"${STORE_ARGS:---customers 20000 --orders 200000 --appointments 100000}"
db="$data/harlunai.db"
if [ -n "$store_from" ]; then
  mkdir -p "$data"
  chmod 700 "$data"
  cp --reflink=auto "$store_from/.harlun-pos/harlunai.db" "$db"
  for suffix in -wal -shm; do
    if [ -e "$store_from/.harlun-pos/harlunai.db$suffix" ]; then
      cp --reflink=auto "$store_from/.harlun-pos/harlunai.db$suffix" "$db$suffix"
    fi
  done
else
  "$gen_store" --home "$home" --seed 42 "${store_args[@]}" --filler-mb "$size_mb" >&2
fi
mkdir -p "$backups"
echo "store: $(du -m "$db" | cut -f1) MiB" >&2

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
call() {
  local out
  out=$("${use_harness:-$harness}" call "$1" "$2" 2>/dev/null | tail -n 1)
  case "$out" in
    '{"ok":'*) printf '%s' "$out" ;;
    *) echo "$1 failed: $out" >&2; exit 1 ;;
  esac
}
# The files a step reads are read once before it is timed: the copies of a round (each as large
# as the store) push the store out of the page cache, and a check that meets a cold file waits
# on the disk for every page it walks to, where the copies read it in order.
warm() { cat "$@" >/dev/null; }
# Old backups go before each run, so that pruning and listing stay out of the way.
clear_backups() { find "$backups" -mindepth 1 -delete; }

create_unchecked() {
  HARLUN_BACKUP_CHECK=off create
}
restore_unchecked() {
  HARLUN_BACKUP_CHECK=off restore
}
# The start-up check: the same small call with and without it.
start_check() {
  local t0 t1 t2
  warm "$db"
  t0=$(now)
  HARLUN_START_CHECK=on call get_backup_stats '{}' >/dev/null
  t1=$(now)
  call get_backup_stats '{}' >/dev/null
  t2=$(now)
  awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {printf "%.3f", (b - a) - (c - b)}'
}

# sqlite3's own copy and check, one after the other on one core: `.backup` of the store into
# the backups folder (COPIES times), then PRAGMA quick_check on a read-only connection.
one_core=$(taskset -pc $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
sqlite_series() {
  local t0 t1 i
  warm "$db"
  t0=$(now)
  for i in $(seq "$1"); do
    taskset -c "$one_core" sqlite3 "$db" ".backup '$backups/sqlite-copy-$i.db'"
  done
  verdict=$(taskset -c "$one_core" sqlite3 -readonly "$db" 'PRAGMA quick_check')
  t1=$(now)
  rm -f "$backups"/sqlite-copy-*.db
  [ "$verdict" = ok ] || { echo "sqlite3 quick_check: $verdict" >&2; exit 1; }
  elapsed "$t0" "$t1"
}

# The baseline: a copy of the store file into the backups folder, flushed as the backup is.
copy_store() {
  local t0 t1
  warm "$db"
  t0=$(now)
  cp "$db" "$backups/plain-copy.db"
  sync "$backups/plain-copy.db"
  t1=$(now)
  rm -f "$backups/plain-copy.db"
  elapsed "$t0" "$t1"
}
create() {
  local t0 t1
  clear_backups
  warm "$db"
  t0=$(now)
  call create_backup '{"backupType":"manual","destination":"local"}' >/dev/null
  t1=$(now)
  elapsed "$t0" "$t1"
}
# What a restore cannot avoid: the safety copy of the store, and the backup's database written
# as the store file.
copy_twice() {
  local t0 t1
  warm "$db" "$made"
  t0=$(now)
  cp "$db" "$backups/safety-copy.db"
  sync "$backups/safety-copy.db"
  cp "$made" "$data/restored-copy.db"
  sync "$data/restored-copy.db"
  t1=$(now)
  rm -f "$backups/safety-copy.db" "$data/restored-copy.db"
  elapsed "$t0" "$t1"
}
restore() {
  local t0 t1
  find "$backups" -name '*_pre_restore.*' -delete
  warm "$db" "$made"
  t0=$(now)
  call restore_backup "{\"backupPath\":\"$made\"}" >/dev/null
  t1=$(now)
  elapsed "$t0" "$t1"
}

cat "$db" >/dev/null
copy_store >/dev/null
create >/dev/null
cp_times=() create_times=() unchecked_times=() check_times=() series1_times=()
for _ in $(seq "$runs"); do
  cp_times+=("$(copy_store)")
  create_times+=("$(create)")
  unchecked_times+=("$(create_unchecked)")
  check_times+=("$(start_check)")
  series1_times+=("$(sqlite_series 1)")
done
last=$(call list_backups '{}')
made=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["ok"][0]["path"])' "$last")
echo "backup: $(du -m "$made" | cut -f1) MiB" >&2

restore_before() {
  use_harness=$before_harness restore
}

copy_twice >/dev/null
restore >/dev/null
if [ -n "$before_harness" ]; then restore_before >/dev/null; fi
copy2_times=() restore_times=() restore_unchecked_times=() restore_before_times=()
series2_times=()
for _ in $(seq "$runs"); do
  copy2_times+=("$(copy_twice)")
  restore_times+=("$(restore)")
  restore_unchecked_times+=("$(restore_unchecked)")
  series2_times+=("$(sqlite_series 2)")
  if [ -n "$before_harness" ]; then restore_before_times+=("$(restore_before)"); fi
done

cp_med=$(median "${cp_times[@]}")
create_med=$(median "${create_times[@]}")
unchecked_med=$(median "${unchecked_times[@]}")
check_med=$(median "${check_times[@]}")
copy2_med=$(median "${copy2_times[@]}")
restore_med=$(median "${restore_times[@]}")
restore_unchecked_med=$(median "${restore_unchecked_times[@]}")
series1_med=$(median "${series1_times[@]}")
series2_med=$(median "${series2_times[@]}")
echo "cp:      ${cp_times[*]} s" >&2
echo "create:  ${create_times[*]} s" >&2
echo "create without the check: ${unchecked_times[*]} s" >&2
echo "start-up check (read-only): ${check_times[*]} s" >&2
echo "sqlite3 .backup + read-only quick_check on core $one_core: ${series1_times[*]} s" >&2
echo "cp x2:   ${copy2_times[*]} s" >&2
echo "restore: ${restore_times[*]} s" >&2
echo "restore without the check: ${restore_unchecked_times[*]} s" >&2
echo "sqlite3 .backup x2 + read-only quick_check on core $one_core: ${series2_times[*]} s" >&2
if [ -n "$before_harness" ]; then echo "restore, before: ${restore_before_times[*]} s" >&2; fi
printf 'create_backup=%ss cp=%ss ratio=%s (target >= 0.6)\n' "$create_med" "$cp_med" \
  "$(awk -v a="$cp_med" -v b="$create_med" 'BEGIN {printf "%.3f", a / b}')"
printf 'create_backup_unchecked=%ss cp=%ss ratio=%s\n' "$unchecked_med" "$cp_med" \
  "$(awk -v a="$cp_med" -v b="$unchecked_med" 'BEGIN {printf "%.3f", a / b}')"
printf 'start_quick_check=%ss (read-only)\n' "$check_med"
printf 'restore_backup=%ss cp_twice=%ss ratio=%s (target >= 0.6)\n' "$restore_med" "$copy2_med" \
  "$(awk -v a="$copy2_med" -v b="$restore_med" 'BEGIN {printf "%.3f", a / b}')"
printf 'restore_backup_unchecked=%ss cp_twice=%ss ratio=%s\n' "$restore_unchecked_med" "$copy2_med" \
  "$(awk -v a="$copy2_med" -v b="$restore_unchecked_med" 'BEGIN {printf "%.3f", a / b}')"
# A command against the larger of its copies and the check alone.
bound() {
  awk -v t="$1" -v c="$2" -v k="$3" 'BEGIN {m = c > k ? c : k; printf "%.3fs ratio=%.3f", m, t / m}'
}
printf 'create_backup=%ss cp=%ss check=%ss bound=%s (target <= 1.15)\n' "$create_med" "$cp_med" \
  "$check_med" "$(bound "$create_med" "$cp_med" "$check_med")"
printf 'restore_backup=%ss cp_twice=%ss check=%ss bound=%s (target <= 1.15)\n' "$restore_med" \
  "$copy2_med" "$check_med" "$(bound "$restore_med" "$copy2_med" "$check_med")"
# A command against sqlite3's copy and check in series on one core.
series() {
  awk -v t="$1" -v s="$2" 'BEGIN {printf "ratio=%.3f", t / s}'
}
printf 'create_backup=%ss sqlite3_backup_then_check=%ss %s (target <= 1.0)\n' "$create_med" \
  "$series1_med" "$(series "$create_med" "$series1_med")"
printf 'restore_backup=%ss sqlite3_backup_x2_then_check=%ss %s (target <= 1.0)\n' \
  "$restore_med" "$series2_med" "$(series "$restore_med" "$series2_med")"
if [ -n "$before_harness" ]; then
  restore_before_med=$(median "${restore_before_times[@]}")
  printf 'restore_backup_before=%ss cp_twice=%ss ratio=%s\n' "$restore_before_med" "$copy2_med" \
    "$(awk -v a="$copy2_med" -v b="$restore_before_med" 'BEGIN {printf "%.3f", a / b}')"
fi

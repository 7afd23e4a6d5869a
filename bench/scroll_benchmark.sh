#!/usr/bin/env bash
# Processor time of the web process per mouse-wheel step over the notes list,
# in the real window on a virtual X display of its own.
#
#   bench/scroll_benchmark.sh [--candidate NAME=PATH]... <path to quillmere> [NOTES] [ROUNDS]
#
# Fills a fresh data folder with NOTES notes (10,000 by default), the newest
# of them with a body of 300 paragraphs. Then
# sends ROUNDS times (5 by default) 20 wheel steps down and 20 up, xdotool's
# clicks 100 ms apart, over the notes list and, in the same run, over that
# note's body in the read view, which the page leaves alone while it
# scrolls. A step counts the processor time (utime and stime of /proc) that
# the web process spends from the first click until it is idle again, in
# total and on its main thread, where the page's script, style, layout and
# painting run. The rest is the web engine's compositor and rasterizer, which
# a virtual display runs in software.
#
# Every build named by --candidate opens a window of its own beside the kept
# one, each on its own display and its own copy of the data folder, and the
# windows take turns round by round, so that the machine's load falls on all
# of them alike.
#
# Exits with status 1 when the kept build's main thread spends more than
# 16 ms (a frame) per step over the list.
set -uo pipefail

names=(kept)
bins=()
while [[ ${1:-} == --candidate ]]; do
  [[ ${2:-} == *=* ]] || { echo "--candidate takes NAME=PATH" >&2; exit 2; }
  names+=("${2%%=*}")
  bins+=("$(realpath "${2#*=}")")
  shift 2
done
if [[ $# -lt 1 ]]; then
  echo "usage: $0 [--candidate NAME=PATH]... <path to quillmere> [NOTES] [ROUNDS]" >&2
  exit 2
fi
bins=("$(realpath "$1")" "${bins[@]}")
driver=$(dirname "${bins[0]}")/quillmere-driver
notes=${2:-10000}
rounds=${3:-5}
steps=20

work=$(mktemp -d)
pids=()
xvfbs=()
cleanup() {
  local p
  for p in "${pids[@]}" "${xvfbs[@]}"; do
    kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# ---- The data folder ----

# The driver makes the database; the notes go in with one INSERT, as the
# store would write them, which is far quicker than a call per note.
home=$work/home
mkdir -p "$home"
db=$home/.config/quillmere/notes.db
began=$(now_ms)
created=$(echo '{"method":"CreateNote","args":[]}' | HOME=$home XDG_CONFIG_HOME="" "$driver" 2>&1)
[[ $created == '{"result":{"id":'* ]] || { echo "CreateNote: $created" >&2; exit 1; }
paragraph="'{\"children\":[{\"detail\":0,\"format\":0,\"mode\":\"normal\",\"style\":\"\",\"text\":\"' || text || '\",\"type\":\"text\",\"version\":1}],\"direction\":\"ltr\",\"format\":\"\",\"indent\":0,\"textFormat\":0,\"textStyle\":\"\",\"type\":\"paragraph\",\"version\":1}'"
sqlite3 "$db" <<SQL || exit 1
DELETE FROM notes;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $notes),
  p(i, text) AS (SELECT i, printf('Agenda %d: the quarterly budget, the ferry timetable and the lighthouse repairs; bring figures and a short summary.', i) FROM n),
  d(i, at) AS (SELECT i, strftime('%Y-%m-%dT%H:%M:%SZ', '2024-01-01', printf('+%d minutes', i * 7)) FROM n)
INSERT INTO notes (id, created_at, updated_at, title, body, note_date)
SELECT printf('%08x-0000-4000-8000-%012x', p.i, p.i), d.at, d.at, printf('Meeting %d about the harbour', p.i),
       '{"root":{"children":[' || $paragraph || '],"direction":null,"format":"","indent":0,"type":"root","version":1}}', d.at
FROM p JOIN d USING (i);
-- The newest note, first in the list, has the long body.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300),
  p(text) AS (SELECT printf('Paragraph %d of the long note, which scrolls as a page does.', i) FROM n)
UPDATE notes SET body = (SELECT '{"root":{"children":[' || group_concat($paragraph, ',') || '],"direction":null,"format":"","indent":0,"type":"root","version":1}}' FROM p)
WHERE note_date = (SELECT max(note_date) FROM notes);
SQL
echo "filled $(sqlite3 "$db" 'SELECT count(*) FROM notes') notes in $(( $(now_ms) - began )) ms"

# ---- The windows ----

source "$(dirname "$0")/../scripts/virtual-display.sh"

descendants() {  # descendants <pid>
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}

displays=()
wids=()
webs=()
for i in "${!bins[@]}"; do
  mkdir -p "$work/$i"
  cp -r "$home" "$work/$i/home"
  start_virtual_display "$work/$i" || { echo "Xvfb did not start" >&2; exit 1; }
  xvfbs+=("$xvfb")
  displays+=("$DISPLAY")
  HOME=$work/$i/home XDG_CONFIG_HOME="" "${bins[$i]}" >/dev/null 2>&1 </dev/null &
  pids+=("$!")
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^quillmere$' 2>/dev/null | head -n 1)
    [[ -n $wid ]] && break
    sleep 0.1
  done
  [[ -n $wid ]] || { echo "${names[$i]}: no window" >&2; exit 1; }
  wids+=("$wid")
  web=""
  for _ in $(seq 100); do
    for p in $(descendants "${pids[$i]}"); do
      [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKitWebProces* ]] && web=$p
    done
    [[ -n $web ]] && break
    sleep 0.1
  done
  [[ -n $web ]] || { echo "${names[$i]}: no web process" >&2; exit 1; }
  webs+=("$web")
done

hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
main_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$1/stat"; }
# Waits until half a second passes in which the web process uses at most a
# tick.
idle() {  # idle <web process>
  local a b
  for _ in $(seq 240); do
    a=$(ticks "$1")
    sleep 0.5
    b=$(ticks "$1")
    (( b - a <= 1 )) && return
  done
}
on() {  # on <window> <command...>: runs the command on the window's display
  local i=$1
  shift
  DISPLAY=${displays[$i]} "$@"
}

# Scrolls over the point of every window, ROUNDS times down and up, the
# windows in turn, and adds "<total> <main>" in milliseconds for each run of
# steps to the window's entry of the named arrays.
measure() {  # measure <x> <y> <totals array> <mains array>
  local -n totals=$3 mains=$4
  local button i t0 m0 t1 m1
  for _ in $(seq "$rounds"); do
    for button in 5 4; do
      for i in "${!bins[@]}"; do
        on "$i" xdotool mousemove --window "${wids[$i]}" "$1" "$2"
        idle "${webs[$i]}"
        t0=$(ticks "${webs[$i]}")
        m0=$(main_ticks "${webs[$i]}")
        for _ in $(seq "$steps"); do
          on "$i" xdotool click "$button"
          sleep 0.1
        done
        idle "${webs[$i]}"
        t1=$(ticks "${webs[$i]}")
        m1=$(main_ticks "${webs[$i]}")
        # A web process that went away (a crash) would read as no time at all.
        [[ -e /proc/${webs[$i]} ]] || { echo "${names[$i]}: the web process has gone" >&2; exit 1; }
        totals[i]+=" $(( (t1 - t0) * 1000 / hz ))"
        mains[i]+=" $(( (m1 - m0) * 1000 / hz ))"
      done
    done
  done
}

# The median of the runs, per step.
per_step() {  # per_step <milliseconds of each run...>
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -n)
  awk -v ms="$(sed -n "$(( $# / 2 + 1 ))p" <<<"$sorted")" -v n="$steps" 'BEGIN { printf "%.1f", ms / n }'
}

sleep 2  # the lists' first rows
declare -a list_totals=() list_mains=() body_totals=() body_mains=()
measure 160 500 list_totals list_mains
for i in "${!bins[@]}"; do
  on "$i" xdotool mousemove --window "${wids[$i]}" 160 270 click 1  # the newest note, the long one
done
sleep 1
measure 670 500 body_totals body_mains

echo
echo "processor time of the web process per wheel step (ms; median of $(( rounds * 2 )) runs of $steps steps)"
printf '%-56s %8s %12s\n' "" total "main thread"
for i in "${!bins[@]}"; do
  # shellcheck disable=SC2086  # the runs are words
  printf '%-56s %8s %12s\n' "${names[$i]}: notes list, $notes notes" "$(per_step ${list_totals[$i]})" \
    "$(per_step ${list_mains[$i]})"
  # shellcheck disable=SC2086
  printf '%-56s %8s %12s\n' "${names[$i]}: read view of a 300-paragraph body" "$(per_step ${body_totals[$i]})" \
    "$(per_step ${body_mains[$i]})"
done
echo
# shellcheck disable=SC2086
main=$(per_step ${list_mains[0]})
if awk -v m="$main" 'BEGIN { exit !(m <= 16) }'; then
  echo "target: the list's main thread per step $main ms <= 16 ms: PASS"
else
  echo "target: the list's main thread per step $main ms <= 16 ms: FAIL"
  exit 1
fi

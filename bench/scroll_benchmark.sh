#!/usr/bin/env bash
# Processor time of the web process per mouse-wheel step over the notes list,
# in the real window on a virtual X display of its own.
#
#   bench/scroll_benchmark.sh <path to quillmere> [NOTES] [ROUNDS]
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
# Exits with status 1 when the main thread spends more than 16 ms (a frame)
# per step over the list.
set -uo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 <path to quillmere> [NOTES] [ROUNDS]" >&2
  exit 2
fi
bin=$(realpath "$1")
driver=$(dirname "$bin")/quillmere-driver
notes=${2:-10000}
rounds=${3:-5}
steps=20

work=$(mktemp -d)
pid=""
xvfb=""
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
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

# ---- The window ----

source "$(dirname "$0")/../scripts/virtual-display.sh"
start_virtual_display "$work" || { echo "Xvfb did not start" >&2; exit 1; }

HOME=$home XDG_CONFIG_HOME="" "$bin" >/dev/null 2>&1 </dev/null &
pid=$!
wid=""
for _ in $(seq 300); do
  wid=$(xdotool search --onlyvisible --name '^quillmere$' 2>/dev/null | head -n 1)
  [[ -n $wid ]] && break
  sleep 0.1
done
[[ -n $wid ]] || { echo "no window" >&2; exit 1; }

descendants() {  # descendants <pid>
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}
web=""
for _ in $(seq 100); do
  for p in $(descendants "$pid"); do
    [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKitWebProces* ]] && web=$p
  done
  [[ -n $web ]] && break
  sleep 0.1
done
[[ -n $web ]] || { echo "no web process" >&2; exit 1; }

hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$web/stat"; }
main_ticks() { awk '{ print $14 + $15 }' "/proc/$web/task/$web/stat"; }
# Waits until half a second passes in which the web process uses at most a
# tick.
idle() {
  local a b
  for _ in $(seq 240); do
    a=$(ticks)
    sleep 0.5
    b=$(ticks)
    (( b - a <= 1 )) && return
  done
}

# Scrolls over the point of the window and prints "<total> <main>", the
# median over the rounds of the milliseconds per step.
measure() {  # measure <x> <y>
  local totals=() mains=() round button t0 m0 t1 m1
  xdotool mousemove --window "$wid" "$1" "$2"
  for round in $(seq "$rounds"); do
    for button in 5 4; do
      idle
      t0=$(ticks)
      m0=$(main_ticks)
      for _ in $(seq "$steps"); do
        xdotool click "$button"
        sleep 0.1
      done
      idle
      t1=$(ticks)
      m1=$(main_ticks)
      totals+=("$(( (t1 - t0) * 1000 / hz ))")
      mains+=("$(( (m1 - m0) * 1000 / hz ))")
    done
  done
  local median=$(( ${#totals[@]} / 2 ))
  echo "$(printf '%s\n' "${totals[@]}" | sort -n | sed -n "$(( median + 1 ))p") $(printf '%s\n' "${mains[@]}" | sort -n | sed -n "$(( median + 1 ))p")"
}

sleep 2  # the list's first rows
idle
read -r list_total list_main < <(measure 160 500)
xdotool mousemove --window "$wid" 160 270 click 1  # the newest note, the long one
sleep 1
read -r body_total body_main < <(measure 670 500)

per_step() { awk -v ms="$1" -v n="$steps" 'BEGIN { printf "%.1f", ms / n }'; }
echo
echo "processor time of the web process per wheel step (ms; median of $(( rounds * 2 )) runs of $steps steps)"
printf '%-44s %8s %12s\n' "" total "main thread"
printf '%-44s %8s %12s\n' "notes list, $notes notes" "$(per_step "$list_total")" "$(per_step "$list_main")"
printf '%-44s %8s %12s\n' "read view of a 300-paragraph body" "$(per_step "$body_total")" "$(per_step "$body_main")"
echo
main=$(per_step "$list_main")
if awk -v m="$main" 'BEGIN { exit !(m <= 16) }'; then
  echo "target: the list's main thread per step $main ms <= 16 ms: PASS"
else
  echo "target: the list's main thread per step $main ms <= 16 ms: FAIL"
  exit 1
fi

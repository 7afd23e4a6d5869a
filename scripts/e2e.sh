#!/usr/bin/env bash
# End-to-end test of the real executable in a virtual X display.
#
#   scripts/e2e.sh build/bin/quillmere
#
# Run 1: a fresh home folder. The window opens, the page boots, Ctrl+Q runs
# the close handshake, and the program exits with status 0 well before the
# handshake's 3-second wait could run out (so the page answered), leaving a
# sound database.
# Run 2: the database file is junk. The start-up line reports it on standard
# error, the window stays up, and Ctrl+Q still closes it cleanly.
# Run 3: a fresh home folder. A new note gets a title and two paragraphs (the
# last letter made with a dead key), and Ctrl+Q follows the last key at once,
# long before the savers' delay: the close handshake writes them, and the
# program exits with status 0.
# Run 4: the same folder again. The note is in the list, and a click on it
# shows it in the read view.
# Run 5: a fresh home folder. A new note gets a title, a coloured paragraph
# and a list, and goes out through the Export menu and the real save dialog,
# the path typed into its name field, as Markdown, HTML and PDF, the first
# right after the last key (the export writes the pending edits first).
# Run 6: a fresh home folder whose note the driver stored with text styles
# that load a picture (as a body from outside the editor may). The note goes
# out through the Export menu of its read view as HTML and PDF: the
# document's style attributes keep the colour and lose the picture, and the
# PDF shows the text and no picture.
# Run 7: a fresh home folder. A PNG put on the clipboard by another program
# (xclip) and pasted with Ctrl+V into a new note's body lands in the body as
# a picture node and, byte for byte, in the note's image folder.
# Run 8: a note whose body links to a relative address. A click on the link
# in the read view leaves the page as it was, and Ctrl+Q still closes it
# through the page's answer.
# Run 9: a fresh home folder. "alpha beta" is typed, "beta" selected with
# Ctrl+Shift+Left and linked to example.org from the toolbar's Link button
# with Enter, and X typed at once: the stored body has the link on "beta"
# and "X" after it as plain text.
# Run 10: a fresh home folder. A 3 MB PNG offered by xclip is pasted after
# "before", and "typed after paste" follows 0.15 s later, while the picture
# is still on its way to the store: the stored body holds the text, the
# picture and the typed text in this order, and the image folder the PNG.
# Run 11: a note with eight pictures of about 120 KB, each a long answer that
# waits in the window for the page, goes out through the Export menu of its
# read view as HTML: the document holds all eight pictures.
# Run 12: a note of about 4 MB that the driver stored. Five times over, 72
# keys typed 30 ms apart into its edit view and a click on Back 0.3 s after
# the last, while the page is still working through them: every key is
# stored, where it was typed.
# Run 13: a fresh home folder. HTML put on the clipboard by another program
# (xclip), pasted with Ctrl+V into a new note's body and followed at once by
# typing: the stored runs keep the HTML's ordinary spaces, and the typed
# text follows the pasted.
#
# Screenshots go to build/e2e/ beside the executable's bin folder.
set -uo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 <path to quillmere>" >&2
  exit 2
fi
bin=$(realpath "$1")
driver=$(dirname "$bin")/quillmere-driver

artefacts=$(dirname "$(dirname "$bin")")/e2e
mkdir -p "$artefacts"
work=$(mktemp -d)
pid=""
xvfb=""
clip=""
passes=0
failures=0

cleanup() {
  if [[ -n $clip ]]; then
    kill "$clip" 2>/dev/null
    wait "$clip" 2>/dev/null
  fi
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  if [[ -n $xvfb ]]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/virtual-display.sh"
if ! start_virtual_display "$work"; then
  echo "e2e: Xvfb did not start" >&2
  exit 1
fi

check() {  # check <ok: 0 or 1> <description>
  if [[ $1 -eq 0 ]]; then
    echo "PASS: $2"
    passes=$((passes + 1))
  else
    echo "FAIL: $2"
    failures=$((failures + 1))
  fi
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts the program with its own home folder; sets pid.
start() {  # start <home> <log prefix>
  # GTK's own settings (the file chooser's) stay in memory: no session bus.
  HOME=$1 XDG_CONFIG_HOME="" GSETTINGS_BACKEND=memory "$bin" >"$2.out" 2>"$2.err" </dev/null &
  pid=$!
}

# Waits until the window shows the rendered page: a screenshot of it that,
# below the menu bar, is not of one colour. Prints the window id.
wait_for_page() {  # wait_for_page <screenshot path>
  local deadline=$(( $(now_ms) + 30000 )) wid spread
  while (( $(now_ms) < deadline )); do
    kill -0 "$pid" 2>/dev/null || return 1
    wid=$(xdotool search --onlyvisible --name '^quillmere$' 2>/dev/null | head -n 1)
    if [[ -n $wid ]] && import -window "$wid" "$1" 2>/dev/null; then
      spread=$(convert "$1" -crop +0+40 +repage -colorspace Gray -format '%[fx:standard_deviation]' info: 2>/dev/null)
      if [[ -n $spread ]] && awk -v s="$spread" 'BEGIN { exit !(s > 0.001) }'; then
        # Effects (the close-event listener among them) run right after the
        # first paint; give them a moment.
        sleep 0.5
        echo "$wid"
        return 0
      fi
    fi
    sleep 0.2
  done
  return 1
}

# Sends Ctrl+Q and waits for the exit; sets status, closed_ms (until the
# window went away) and elapsed_ms (until the process ended).
quit_with_ctrl_q() {  # quit_with_ctrl_q <window id>
  timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1
  local began
  began=$(now_ms)
  xdotool key --clearmodifiers ctrl+q
  local deadline=$(( began + 10000 ))
  closed_ms=""
  while kill -0 "$pid" 2>/dev/null && (( $(now_ms) < deadline )); do
    if [[ -z $closed_ms ]] && ! xwininfo -id "$1" >/dev/null 2>&1; then closed_ms=$(( $(now_ms) - began )); fi
    sleep 0.02
  done
  elapsed_ms=$(( $(now_ms) - began ))
  [[ -n $closed_ms ]] || closed_ms=$elapsed_ms
  if kill -0 "$pid" 2>/dev/null; then
    status=timeout
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
  local rc=$?
  [[ ${status:-} == timeout ]] || status=$rc
  pid=""
}

# The page starts below the window's menu bar.
page_top=25

# Clicks at a place of the page, in its own coordinates (1024x743).
click_at() {  # click_at <window id> <x> <y>
  xdotool mousemove --window "$1" "$2" $(( $3 + page_top )) click 1
}

# Waits until the query prints the expected text; 10 seconds at most.
wait_for_sql() {  # wait_for_sql <database> <query> <expected>
  local deadline=$(( $(now_ms) + 10000 ))
  while (( $(now_ms) < deadline )); do
    [[ $(sqlite3 "$1" "$2" 2>/dev/null) == "$3" ]] && return 0
    sleep 0.1
  done
  return 1
}

# Waits until a region of the window (WxH+X+Y in the page's coordinates)
# is drawn: not of one colour. 10 seconds at most; the last screenshot stays
# at the given path.
wait_for_drawn() {  # wait_for_drawn <window id> <geometry> <screenshot path>
  local deadline=$(( $(now_ms) + 10000 )) spread w h x y
  IFS='x+' read -r w h x y <<<"$2"
  while (( $(now_ms) < deadline )); do
    if import -window "$1" "$3" 2>/dev/null; then
      spread=$(convert "$3" -crop "${w}x${h}+${x}+$(( y + page_top ))" +repage -colorspace Gray \
        -format '%[fx:standard_deviation]' info: 2>/dev/null)
      [[ -n $spread ]] && awk -v s="$spread" 'BEGIN { exit !(s > 0.001) }' && return 0
    fi
    sleep 0.2
  done
  return 1
}

# Waits until a region of the window differs from the same region of a
# reference screenshot in more than a number of pixels. 10 seconds at most,
# or the seconds given; the last screenshot stays at the given path.
wait_for_change() {  # wait_for_change <window id> <reference> <geometry> <pixels> <screenshot path> [seconds]
  local deadline=$(( $(now_ms) + ${6:-10} * 1000 )) changed
  convert "$2" -crop "$3" +repage "$work/reference.png"
  while (( $(now_ms) < deadline )); do
    if import -window "$1" "$5" 2>/dev/null; then
      convert "$5" -crop "$3" +repage "$work/current.png"
      changed=$(compare -metric AE "$work/reference.png" "$work/current.png" null: 2>&1)
      [[ $changed =~ ^[0-9]+ ]] && (( BASH_REMATCH[0] > $4 )) && return 0
    fi
    sleep 0.2
  done
  return 1
}

# Waits until two screenshots of the window half a second apart are the
# same; 60 seconds at most. The last screenshot stays at the given path.
wait_for_still() {  # wait_for_still <window id> <screenshot path>
  local deadline=$(( $(now_ms) + 60000 )) changed
  import -window "$1" "$2" 2>/dev/null
  while (( $(now_ms) < deadline )); do
    sleep 0.5
    cp "$2" "$work/still.png"
    import -window "$1" "$2" 2>/dev/null || continue
    changed=$(compare -metric AE "$work/still.png" "$2" null: 2>&1)
    [[ $changed == 0 ]] && return 0
  done
  return 1
}

# Starts the program with its own home folder, makes a new note, types its
# title and clicks into the body editor. Sets pid and wid; fails when no
# window came.
start_new_note() {  # start_new_note <home> <run name> <title>
  start "$1" "$work/$2"
  wid=$(wait_for_page "$artefacts/$2-booted.png")
  check $? "the window shows the page (screenshot $artefacts/$2-booted.png)"
  [[ -n $wid ]] || return 1
  timeout 5 xdotool windowfocus --sync "$wid" >/dev/null 2>&1
  click_at "$wid" 250 27  # New note
  wait_for_sql "$1/.config/quillmere/notes.db" "SELECT count(*) FROM notes" 1
  check $? "New note created a note"
  # The edit view opens with the title field focused.
  wait_for_change "$wid" "$artefacts/$2-booted.png" 700x768+324+0 1000 "$artefacts/$2-edit-view.png"
  check $? "the edit view opens (screenshot $artefacts/$2-edit-view.png)"
  xdotool type --delay 15 "$3"
  # The web view hands keys and clicks to the page in separate queues; the
  # click waits until the title's letters have arrived, which their save
  # shows.
  wait_for_sql "$1/.config/quillmere/notes.db" "SELECT title FROM notes" "$3"
  check $? "the title reached the page and was saved"
  click_at "$wid" 670 330  # into the body editor
  sleep 0.3
}

# Starts the program with its own home folder, whose store holds a note, and
# opens the note's read view from its row. Sets pid and wid; fails when no
# window came.
open_stored_note() {  # open_stored_note <home> <run name>
  start "$1" "$work/$2"
  wid=$(wait_for_page "$artefacts/$2-booted.png")
  check $? "the window shows the page (screenshot $artefacts/$2-booted.png)"
  [[ -n $wid ]] || return 1
  # The list arrives after the first paint.
  wait_for_drawn "$wid" 300x60+10+225 "$artefacts/$2-list.png"
  check $? "the note is in the list (screenshot $artefacts/$2-list.png)"
  click_at "$wid" 160 245  # the first row
  # The note column's idle text gives way to the note.
  wait_for_change "$wid" "$artefacts/$2-booted.png" 700x768+324+0 1000 "$artefacts/$2-read-view.png"
  check $? "a click on the row opens the read view (screenshot $artefacts/$2-read-view.png)"
}

# Another program owns the clipboard and offers the file's bytes alone as
# the type; xclip serves them until stop_offer. Sets clip.
offer_on_clipboard() {  # offer_on_clipboard <type> <file>
  xclip -quiet -selection clipboard -t "$1" -i "$2" 2>/dev/null &
  clip=$!
  sleep 0.5
}

stop_offer() {
  kill "$clip" 2>/dev/null
  wait "$clip" 2>/dev/null
  clip=""
}

# Checks that the note's image folder holds the file, byte for byte, as the
# picture the note's body names.
check_stored_picture() {  # check_stored_picture <file> <database> <home> <screenshot>
  local note_id asset_id
  note_id=$(sqlite3 "$2" "SELECT id FROM notes")
  asset_id=$(sqlite3 "$2" "SELECT j.value FROM notes, json_tree(notes.body) AS j WHERE j.key = 'assetId'")
  cmp -s "$1" "$3/.config/quillmere/assets/$note_id/$asset_id.png"
  check $? "the note's image folder holds the pasted PNG whole as assets/$note_id/$asset_id.png (screenshot $4)"
}

show_log() {  # show_log <log prefix>
  echo "--- standard error:"
  sed 's/^/    /' "$1.err"
}

# Sends Ctrl+Q and checks that the program exits well before the close
# handshake's 3-second wait would run out, which shows the page answered.
check_quits() {  # check_quits <window id>
  status=""
  if [[ -z $1 ]]; then
    check 1 "Ctrl+Q: no window to send it to"
    return
  fi
  quit_with_ctrl_q "$1"
  [[ $status == 0 ]]
  check $? "Ctrl+Q: the program exits with status 0 (status $status)"
  # Unanswered, the close waits 3 s for the page's save before it goes on;
  # the window goes away as soon as the page has answered.
  (( closed_ms < 3000 ))
  check $? "Ctrl+Q: the close handshake was answered, window closed after ${closed_ms} ms (< 3000 ms), exit after ${elapsed_ms} ms"
}

# Starts a run: its heading, its own home folder and that folder's database.
# Sets before, home and db.
begin_run() {  # begin_run <number> <what it does>
  echo "== run $1: $2"
  before=$failures
  home=$work/home$1
  mkdir -p "$home"
  db=$home/.config/quillmere/notes.db
}

# Ends a run: Ctrl+Q closes the window, and the program's standard error is
# shown when the run failed.
end_run() {  # end_run <number>
  check_quits "$wid"
  (( failures == before )) || show_log "$work/run$1"
}

# The driver on the run's home folder, its errors with its answers.
drive() { HOME=$home XDG_CONFIG_HOME="" "$driver" 2>&1; }

# ---- Run 1: a fresh home folder ----
begin_run 1 "fresh data folder"
start "$home" "$work/run1"
wid=$(wait_for_page "$artefacts/run1-booted.png")
check $? "the window shows the page (screenshot $artefacts/run1-booted.png)"
[[ -f $db ]]
check $? "start-up created $db"
check_quits "$wid"
integrity=$(sqlite3 "$db" "PRAGMA integrity_check" 2>&1)
[[ $integrity == ok ]]
check $? "the database passes PRAGMA integrity_check ($integrity)"
(( failures == before )) || show_log "$work/run1"

# ---- Run 2: a database that cannot be opened ----
begin_run 2 "data folder whose notes.db is not a database"
mkdir -p "$home/.config/quillmere"
head -c 4096 /dev/zero | tr '\0' 'x' >"$db"
cp "$db" "$work/junk"
start "$home" "$work/run2"
wid=$(wait_for_page "$artefacts/run2-booted.png")
check $? "the window shows the page (screenshot $artefacts/run2-booted.png)"
kill -0 "$pid" 2>/dev/null
check $? "the program stays up without a store"
grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} notes store: migrate notes: file is not a database \(26\)$' "$work/run2.err"
check $? "standard error shows the start-up line \"notes store: migrate notes: file is not a database (26)\""
check_quits "$wid"
cmp -s "$db" "$work/junk"
check $? "the unreadable notes.db is left as it was"
(( failures == before )) || show_log "$work/run2"

# ---- Run 3: a note written and closed at once ----
begin_run 3 "a new note, closed right after the last key"
title="Harbour walk"
first="First paragraph of the walk"
second="Second paragraph, by the lighthouse"
composed="é"
if start_new_note "$home" run3 "$title"; then
  import -window "$wid" "$artefacts/run3-editing.png"
  # One xdotool call, so Ctrl+Q follows the last letter by one key delay
  # (12 ms), well inside the savers' 400 ms.
  status=""
  began=$(now_ms)
  # The second paragraph ends in a dead key and its letter, which the input
  # method composes into one.
  xdotool type --delay 15 --args 1 "$first" key Return type --delay 15 --args 1 "$second" \
    key dead_acute e key --clearmodifiers ctrl+q
  deadline=$(( $(now_ms) + 10000 ))
  while kill -0 "$pid" 2>/dev/null && (( $(now_ms) < deadline )); do sleep 0.02; done
  if kill -0 "$pid" 2>/dev/null; then
    status=timeout
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
  rc=$?
  [[ $status == timeout ]] || status=$rc
  pid=""
  [[ $status == 0 ]]
  check $? "Ctrl+Q right after typing: the program exits with status 0 (status $status)"
  stored_title=$(sqlite3 "$db" "SELECT title FROM notes" 2>&1)
  [[ $stored_title == "$title" ]]
  check $? "notes.db holds the title ($stored_title)"
  # The store's own plain text of the body, as the list shows it.
  listed=$(echo '{"method":"ListNotes","args":["all",""]}' | drive)
  [[ $listed == *"\"preview\":\"$first\\n$second$composed\""* ]]
  check $? "notes.db holds a body whose plain text is the typed text ($listed)"
else
  check 1 "no window to type into"
fi
(( failures == before )) || show_log "$work/run3"

# ---- Run 4: the note is back ----
echo "== run 4: the note again, in the list and in the read view"
before=$failures
open_stored_note "$home" run4
end_run 4

# ---- Run 5: exports through the menu and the save dialog ----
begin_run 5 "a note exported as Markdown, HTML and PDF"
exports=$work/exports
mkdir -p "$exports"
title="Harbour walk"
para="Meet at the ferry"
items=("Tickets" "Bring a coat")

# Waits until a visible window has exactly this name (or, with "gone", until
# none has); prints its id. 10 seconds at most.
wait_for_window() {  # wait_for_window <name> [gone]
  local deadline=$(( $(now_ms) + 10000 )) id
  while (( $(now_ms) < deadline )); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [[ ${2:-} == gone ]]; then
      [[ -z $id ]] && return 0
    elif [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Chooses a format in the Export menu and saves to the path typed into the
# dialog's name field, as a person would. Screenshots of the open menu and
# of the dialog go to <run>-menu-<format>.png and <run>-dialog-<format>.png.
export_as() {  # export_as <format> <entry y> <path> [run name, run5 by default]
  local run=${4:-run5}
  timeout 5 xdotool windowfocus --sync "$wid" >/dev/null 2>&1
  import -window "$wid" "$work/before-menu.png"
  click_at "$wid" 923 26  # Export
  # Off the button, so its tooltip stays away from the menu.
  xdotool mousemove --window "$wid" 840 $(( $2 + page_top ))
  wait_for_change "$wid" "$work/before-menu.png" 180x130+770+68 300 "$artefacts/$run-menu-$1.png"
  check $? "$1: the Export menu opens"
  sleep 0.2  # its opening animation ends
  click_at "$wid" 840 "$2"
  local dialog
  dialog=$(wait_for_window "Export note")
  check $? "$1: the save dialog \"Export note\" opens"
  [[ -n $dialog ]] || return
  sleep 0.5
  import -window root "$artefacts/$run-dialog-$1.png"
  timeout 5 xdotool windowfocus --sync "$dialog" >/dev/null 2>&1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 -- "$3"
  xdotool key Return
  wait_for_window "Export note" gone
  check $? "$1: the dialog closes"
}

# Waits until the file exists and is not empty; 60 seconds at most (a PDF
# starts a browser).
wait_for_file() {  # wait_for_file <path>
  local deadline=$(( $(now_ms) + 60000 ))
  while (( $(now_ms) < deadline )); do
    [[ -s $1 ]] && return 0
    sleep 0.2
  done
  return 1
}

if start_new_note "$home" run5 "$title"; then
  xdotool type --delay 15 "$para"
  # Keys and clicks reach the page in separate queues: each click waits
  # until the keys before it have been saved.
  wait_for_sql "$db" "SELECT instr(body, '$para') > 0 FROM notes" 1
  check $? "the paragraph reached the page and was saved"
  import -window "$wid" "$work/before-palette.png"
  click_at "$wid" 882 213  # Paragraph colour
  xdotool mousemove --window "$wid" 600 500  # no tooltip over the palette
  wait_for_change "$wid" "$work/before-palette.png" 320x200+700+262 300 "$artefacts/run5-palette.png"
  check $? "the palette opens (screenshot $artefacts/run5-palette.png)"
  sleep 0.2
  xdotool key Down Return  # the palette's first colour
  wait_for_sql "$db" "SELECT instr(body, '\"quillmereBlockHighlight\"') > 0 FROM notes" 1
  check $? "the paragraph's colour was saved"
  xdotool key End Return
  xdotool type --delay 15 -- "- ${items[0]}"
  xdotool key Return
  xdotool type --delay 15 -- "${items[1]}"
  wait_for_sql "$db" "SELECT instr(body, '${items[1]}') > 0 FROM notes" 1
  check $? "the list reached the page and was saved"
  import -window "$wid" "$artefacts/run5-note.png"

  export_as md 92 "$exports/walk.md"
  wait_for_file "$exports/walk.md"
  date=$(sqlite3 "$db" "SELECT note_date FROM notes")
  printf '# %s\n**Date:** %s\n\n%s\n\n- %s\n- %s\n\n' "$title" "$date" "$para" "${items[@]}" >"$work/expected.md"
  cmp -s "$work/expected.md" "$exports/walk.md"
  check $? "walk.md holds the note's Markdown, the last keys included ($(tr '\n' '|' <"$exports/walk.md"))"

  export_as html 120 "$exports/walk.html"
  wait_for_file "$exports/walk.html"
  {
    printf '%s\n' '<!DOCTYPE html>' '<html lang="en">' '<head>' '<meta charset="utf-8"/>' "<title>$title</title>" '<style>'
    printf '%s\n' \
      'body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 720px; margin: 2rem auto; padding: 0 1rem; color: #111; }' \
      'h1 { font-size: 1.75rem; margin-bottom: 0.5rem; }' \
      '.meta { color: #555; font-size: 0.95rem; margin: 0.25rem 0; }' \
      'p { margin: 0.65em 0; }' \
      'img { max-width: 100%; height: auto; border-radius: 6px; display: block; margin: 0.75em 0; }' \
      'blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 1rem; color: #333; }' \
      'pre { background: #f4f4f5; padding: 0.75rem 1rem; border-radius: 6px; overflow-x: auto; }' \
      'code { background: #f4f4f5; padding: 0.1rem 0.25rem; border-radius: 4px; }' \
      'hr { border: none; border-top: 1px solid #ddd; margin: 1.5rem 0; }' \
      'table { border-collapse: collapse; width: 100%; margin: 0.75em 0; }' \
      'th, td { border: 1px solid #ddd; padding: 0.35rem 0.5rem; text-align: left; }'
    printf '%s\n' '</style>' '</head>' '<body>' "<h1>$title</h1>" "<p class=\"meta\"><strong>Date:</strong> $date</p>"
  } >"$work/expected-head.html"
  head -n 22 "$exports/walk.html" | cmp -s "$work/expected-head.html" -
  check $? "walk.html starts with the page's document template, title and date"
  # The palette's first colour, as the web view writes inline colours.
  read -r background colour < <(sqlite3 -separator ' ' "$db" \
    "SELECT background_color, color FROM block_highlight_colors ORDER BY sort_order LIMIT 1")
  rgb() { printf 'rgb(%d, %d, %d)' "0x${1:1:2}" "0x${1:3:2}" "0x${1:5:2}"; }
  grep -Fq "data-quillmere-block-highlight=\"true\" dir=\"ltr\" style=\"background-color: $(rgb "$background"); color: $(rgb "$colour");" "$exports/walk.html"
  check $? "walk.html holds the coloured paragraph with its inline colours ($background on $colour)"
  grep -Eq "<ul><li[^>]*><span[^>]*>${items[0]}</span></li><li[^>]*><span[^>]*>${items[1]}</span></li></ul>" "$exports/walk.html"
  check $? "walk.html holds the list"

  export_as pdf 148 "$exports/walk.pdf"
  wait_for_file "$exports/walk.pdf"
  pdf_text=$(pdftotext "$exports/walk.pdf" - 2>&1)
  [[ $pdf_text == *"$title"*"$para"*"${items[0]}"*"${items[1]}"* ]]
  check $? "pdftotext of walk.pdf shows the title and the text ($(echo "$pdf_text" | tr '\n' '|'))"
fi
end_run 5

# ---- Run 6: a stored body whose styles load a picture ----
begin_run 6 "a note whose stored styles load a picture, exported as HTML and PDF"
exports=$work/exports6
mkdir -p "$exports"
convert -size 23x17 xc:red "$work/picture.png"
# The body as another program could have stored it: the runs' styles show
# the picture in place of the first run and behind the second.
run_json() {  # run_json <style> <text>
  printf '{"type":"text","version":1,"detail":0,"format":0,"mode":"normal","style":"%s","text":"%s"}' "$1" "$2"
}
body=$(printf '{"root":{"type":"root","version":1,"direction":null,"format":"","indent":0,"children":[{"type":"paragraph","version":1,"direction":null,"format":"","indent":0,"textFormat":0,"textStyle":"","children":[%s,%s]}]}}' \
  "$(run_json "content:url(file://$work/picture.png)" "Picture in place")" \
  "$(run_json "color: red; background-image: url(file://$work/picture.png)" " and red text")")
note_id=$(echo '{"method":"CreateNote","args":[]}' | drive | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
stored=$(printf '%s\n' "{\"method\":\"SaveNoteTitle\",\"args\":[\"$note_id\",\"Styled\"]}" \
  "{\"method\":\"SaveNoteBody\",\"args\":[\"$note_id\",\"${body//\"/\\\"}\"]}" | drive)
[[ $stored == $'{"result":null}\n{"result":null}' ]]
check $? "the driver stored the note ($(echo "$stored" | tr '\n' ' '))"
if open_stored_note "$home" run6; then
  export_as html 120 "$exports/styled.html" run6
  wait_for_file "$exports/styled.html"
  ! grep -qi 'url(' "$exports/styled.html"
  check $? "styled.html holds no url( ($(grep -o '<p><span.*</p>' "$exports/styled.html"))"
  grep -Fq '<span style="white-space: pre-wrap;">Picture in place</span><span style="color: red; white-space: pre-wrap;"> and red text</span>' "$exports/styled.html"
  check $? "styled.html keeps the text, its colour and the editor's own style"
  export_as pdf 148 "$exports/styled.pdf" run6
  wait_for_file "$exports/styled.pdf"
  pdf_text=$(pdftotext "$exports/styled.pdf" - 2>&1)
  [[ $pdf_text == *"Picture in place and red text"* ]]
  check $? "pdftotext of styled.pdf shows the text ($(echo "$pdf_text" | tr '\n' '|'))"
  pictures=$(pdfimages -list "$exports/styled.pdf" 2>&1 | tail -n +3)
  [[ -z $pictures ]]
  check $? "styled.pdf holds no picture ($pictures)"
fi
end_run 6

# ---- Run 7: a picture pasted from the clipboard ----
begin_run 7 "a PNG pasted from the clipboard into a new note"
convert -size 48x32 xc:'#3366cc' "$work/pasted.png"
if start_new_note "$home" run7 "Pasted picture"; then
  xdotool type --delay 15 "Above the picture"
  # The PNG alone, as a screenshot tool offers it.
  offer_on_clipboard image/png "$work/pasted.png"
  xdotool key --clearmodifiers ctrl+v
  node_query="SELECT j.value FROM notes, json_tree(notes.body) AS j WHERE j.key = 'type' AND j.value = 'quillmere-image'"
  wait_for_sql "$db" "$node_query" quillmere-image
  check $? "the body holds a quillmere-image node ($(sqlite3 "$db" "SELECT body FROM notes" 2>&1))"
  import -window "$wid" "$artefacts/run7-pasted.png"
  check_stored_picture "$work/pasted.png" "$db" "$home" "$artefacts/run7-pasted.png"
  stop_offer
fi
end_run 7

# ---- Run 8: a relative link in the read view ----
begin_run 8 "a click on a note's relative link leaves the page in place"
link_body='{"root":{"children":[{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"Open the readme beside this note","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"link","version":1,"rel":null,"target":null,"title":null,"url":"./readme.md"}],"direction":"ltr","format":"","indent":0,"textFormat":0,"textStyle":"","type":"paragraph","version":1}],"direction":null,"format":"","indent":0,"type":"root","version":1}}'
note_id=$(echo '{"method":"CreateNote","args":[]}' | drive | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
# The body as a JSON string: it holds quotation marks and no backslashes.
echo "{\"method\":\"SaveNoteBody\",\"args\":[\"$note_id\",\"${link_body//\"/\\\"}\"]}" |
  drive >"$work/run8-saved"
[[ $(cat "$work/run8-saved") == '{"result":null}' ]]
check $? "the driver stored a body with the link ./readme.md ($(cat "$work/run8-saved"))"
if open_stored_note "$home" run8; then
  sleep 0.5  # the body's first paint settles
  import -window "$wid" "$artefacts/run8-read-view.png"
  click_at "$wid" 420 152  # the link, the body's first line
  sleep 1.5
  import -window "$wid" "$artefacts/run8-link-clicked.png"
  changed=$(compare -metric AE "$artefacts/run8-read-view.png" "$artefacts/run8-link-clicked.png" null: 2>&1)
  [[ $changed =~ ^[0-9]+ ]] && (( BASH_REMATCH[0] < 2000 ))
  check $? "the click on the link leaves the read view in place ($changed pixels differ; screenshot $artefacts/run8-link-clicked.png)"
fi
end_run 8

# ---- Run 9: a link applied from the toolbar, and typing right after ----
begin_run 9 "a link applied with Enter, then a key"
if start_new_note "$home" run9 "Links"; then
  xdotool type --delay 15 "alpha beta"
  xdotool key --clearmodifiers ctrl+shift+Left
  wait_for_sql "$db" "SELECT instr(body, 'alpha beta') > 0 FROM notes" 1
  check $? "the text reached the page and was saved"
  click_at "$wid" 813 213  # Link
  sleep 0.5  # the field opens with the focus in it
  xdotool type --delay 15 "example.org"
  xdotool key Return
  xdotool type --delay 15 "X"
  # Each run of the paragraph as type:text:address.
  runs_query="SELECT group_concat(json_extract(value, '$.type') || ':' ||
    coalesce(json_extract(value, '$.text'), json_extract(value, '$.children[0].text')) || ':' ||
    coalesce(json_extract(value, '$.url'), ''), '|') FROM notes, json_each(notes.body, '$.root.children[0].children')"
  wait_for_sql "$db" "$runs_query" "text:alpha :|link:beta:https://example.org|text:X:"
  check $? "the link is on \"beta\" and X follows it as plain text ($(sqlite3 "$db" "$runs_query" 2>&1))"
  import -window "$wid" "$artefacts/run9-linked.png"
fi
end_run 9

# ---- Run 10: a large picture pasted, and typing right after ----
begin_run 10 "a 3 MB PNG pasted, then typing at once"
# Noise does not compress: about 3 MB, which the clipboard hands over in parts.
convert -size 1000x1000 xc: +noise Random -depth 8 "$work/large.png"
if start_new_note "$home" run10 "Large picture"; then
  xdotool type --delay 15 "before"
  offer_on_clipboard image/png "$work/large.png"
  xdotool key --clearmodifiers ctrl+v
  sleep 0.15
  xdotool type --delay 15 "typed after paste"
  # Each block of the body: its text, or "picture".
  blocks_query="SELECT group_concat(CASE json_extract(block.value, '$.type') WHEN 'quillmere-image' THEN 'picture'
    ELSE (SELECT group_concat(json_extract(run.value, '$.text'), '') FROM json_each(block.value, '$.children') AS run) END, '|')
    FROM notes, json_each(notes.body, '$.root.children') AS block"
  wait_for_sql "$db" "$blocks_query" "before|picture|typed after paste"
  check $? "the body holds the text, the picture and the typed text in this order ($(sqlite3 "$db" "$blocks_query" 2>&1))"
  import -window "$wid" "$artefacts/run10-pasted.png"
  check_stored_picture "$work/large.png" "$db" "$home" "$artefacts/run10-pasted.png"
  stop_offer
fi
end_run 10

# ---- Run 11: a note with eight pictures, exported as HTML ----
begin_run 11 "a note with eight pictures of 120 KB, exported as HTML"
exports=$work/exports11
mkdir -p "$exports"
note_id=$(echo '{"method":"CreateNote","args":[]}' | drive | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
nodes=""
for i in 1 2 3 4 5 6 7 8; do
  # Noise does not compress: about 120 KB each.
  convert -seed "$i" -size 200x200 xc: +noise Random -depth 8 "$work/picture$i.png"
  asset=$(printf '{"method":"SaveNoteImage","args":["%s","%s","image/png"]}\n' "$note_id" "$(base64 -w0 "$work/picture$i.png")" |
    drive | sed -n 's/^{"result":"\([^"]*\)"}$/\1/p')
  nodes+=",{\"type\":\"quillmere-image\",\"version\":1,\"assetId\":\"$asset\",\"altText\":\"\"}"
done
body="{\"root\":{\"type\":\"root\",\"version\":1,\"direction\":null,\"format\":\"\",\"indent\":0,\"children\":[{\"type\":\"paragraph\",\"version\":1,\"direction\":null,\"format\":\"\",\"indent\":0,\"textFormat\":0,\"textStyle\":\"\",\"children\":[$(run_json "" "Eight pictures")]}$nodes]}}"
stored=$(printf '%s\n' "{\"method\":\"SaveNoteTitle\",\"args\":[\"$note_id\",\"Pictures\"]}" \
  "{\"method\":\"SaveNoteBody\",\"args\":[\"$note_id\",\"${body//\"/\\\"}\"]}" | drive)
[[ $stored == $'{"result":null}\n{"result":null}' && $(grep -o '"assetId":"[0-9a-f-]\{36\}"' <<<"$body" | wc -l) -eq 8 ]]
check $? "the driver stored a note with eight pictures ($(echo "$stored" | tr '\n' ' '))"
if open_stored_note "$home" run11; then
  export_as html 120 "$exports/pictures.html" run11
  wait_for_file "$exports/pictures.html"
  embedded=$(grep -o 'src="data:image/png;base64,[A-Za-z0-9+/=]*"' "$exports/pictures.html" | sort -u | wc -l)
  missing=$(grep -o 'data-quillmere-image' "$exports/pictures.html" | wc -l)
  (( embedded == 8 && missing == 0 ))
  check $? "pictures.html holds the eight pictures as data addresses ($embedded embedded, $missing left out)"
fi
end_run 11

# ---- Run 12: a click on Back right after quick typing in a large note ----
begin_run 12 "keys typed quickly into a 4 MB note, then Back at once"
note_id=$(echo '{"method":"CreateNote","args":[]}' | drive | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
# 3,400 paragraphs of about a kilobyte of words each, written into the
# request as a JSON string.
{
  printf '{"method":"SaveNoteBody","args":["%s","' "$note_id"
  awk 'BEGIN {
    n = split("the and notes garden review agenda travel design summary kickoff errands shared launch date", words, " ")
    srand(9)
    printf "{\"root\":{\"children\":["
    for (p = 0; p < 3400; p++) {
      text = "Paragraph " p
      while (length(text) < 1000) text = text " " words[int(rand() * n) + 1]
      printf "%s{\"children\":[{\"detail\":0,\"format\":0,\"mode\":\"normal\",\"style\":\"\",\"text\":\"%s.\",\"type\":\"text\",\"version\":1}],\"direction\":\"ltr\",\"format\":\"\",\"indent\":0,\"textFormat\":0,\"textStyle\":\"\",\"type\":\"paragraph\",\"version\":1}", (p > 0 ? "," : ""), text
    }
    printf "],\"direction\":null,\"format\":\"\",\"indent\":0,\"type\":\"root\",\"version\":1}}"
  }' | sed 's/"/\\"/g'
  printf '"]}\n{"method":"SaveNoteTitle","args":["%s","Long note"]}\n' "$note_id"
} | drive >"$work/run12-saved"
body_size=$(sqlite3 "$db" "SELECT length(body) FROM notes" 2>&1)
[[ $(cat "$work/run12-saved") == $'{"result":null}\n{"result":null}' ]] && (( body_size > 4000000 ))
check $? "the driver stored a note of $body_size bytes ($(head -c 200 "$work/run12-saved"))"
if open_stored_note "$home" run12; then
  kept=0
  for try in 1 2 3 4 5; do
    import -window "$wid" "$work/run12-reading.png"
    click_at "$wid" 372 26  # Edit
    # The toolbar of the edit view comes up in place of the body's first lines.
    wait_for_change "$wid" "$work/run12-reading.png" 660x60+340+210 1000 "$work/run12-editing.png" 60
    click_at "$wid" 600 300  # into the first paragraph
    sleep 0.5
    xdotool key End
    sleep 1
    word=k${try}q$(tr -dc 'a-z' </dev/urandom | head -c 69)
    xdotool type --delay 30 "$word"
    sleep 0.3
    click_at "$wid" 377 26  # Back
    if wait_for_sql "$db" "SELECT instr(body, '$word') > 0 FROM notes" 1; then
      kept=$((kept + 1))
    else
      echo "    try $try: typed $word, stored $(sqlite3 "$db" "SELECT body FROM notes" | grep -o "k${try}q[a-z]*")"
    fi
    # The read view again.
    wait_for_change "$wid" "$work/run12-editing.png" 660x60+340+210 1000 "$artefacts/run12-back.png" 60
    wait_for_still "$wid" "$artefacts/run12-back.png"
  done
  (( kept == 5 ))
  check $? "every key typed before the click on Back is stored, in $kept of 5 tries (screenshot $artefacts/run12-back.png)"
fi
end_run 12

# ---- Run 13: HTML pasted from the clipboard ----
begin_run 13 "HTML pasted from the clipboard into a new note"
if start_new_note "$home" run13 "Pasted markup"; then
  # As a browser offers a copied passage: markup, its spaces beside the
  # inline elements ordinary ones.
  printf '%s' '<p>Rich <b>bold</b> and <i>italic</i> words here</p>' >"$work/pasted.html"
  offer_on_clipboard text/html "$work/pasted.html"
  xdotool key --clearmodifiers ctrl+v type --delay 15 " end"
  runs_query="SELECT group_concat(j.value, '|') FROM notes, json_tree(notes.body) AS j WHERE j.key = 'text'"
  wait_for_sql "$db" "$runs_query" "Rich |bold| and |italic| words here end"
  check $? "the body holds the runs \"Rich \", \"bold\", \" and \", \"italic\", \" words here end\" ($(sqlite3 "$db" "$runs_query" | sed 's/\xc2\xa0/<nbsp>/g'))"
  import -window "$wid" "$artefacts/run13-pasted.png"
  stop_offer
fi
end_run 13

echo "e2e: $passes passed, $failures failed"
(( failures == 0 ))

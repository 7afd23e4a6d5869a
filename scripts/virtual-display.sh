# Sourced by the scripts that run the window. start_virtual_display starts
# an X server of its own and exports DISPLAY; it sets xvfb to the server's
# process id, which the caller stops. Xvfb picks a free display number itself
# and writes it out, so runs started at the same moment never share one.
start_virtual_display() {  # start_virtual_display <work folder>
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $1/display ]] && break
    sleep 0.1
  done
  [[ -s $1/display ]] || return 1
  export DISPLAY=:$(head -n 1 "$1/display")
}

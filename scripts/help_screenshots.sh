#!/usr/bin/env bash
# Opens the help patch and each of its subpatches in the real Pd GUI on a
# virtual screen (Xvfb) and writes one PNG per window, to be looked at after
# every change to help/make_help.py. Fails if Pd logs an error or cannot
# create a box.
#   0.53  this machine's Pd and GUI;
#   0.57  Debian's Pd 0.57 (root forky-amd64 of scripts/hosts.sh) with its own
#         GUI's Tcl files (root forky-gui) run by this machine's wish. Here the
#         multichannel page's "open the example" is clicked too, and the
#         example patch it opens is taken as well (it needs Pd 0.54).
# Usage: scripts/help_screenshots.sh [OUTPUT_DIR=build/help-screenshots-PD] [PD=0.53|0.57]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
version=${2:-0.53}
bash scripts/setup.sh puredata-gui puredata-extra xvfb xdotool imagemagick
case $version in
  0.53) pd=(pd) gui= ;;
  0.57)
    bash scripts/hosts.sh build-hosts forky-amd64 forky-gui >/dev/null
    # shellcheck disable=SC2207 # the command is words
    pd=($(bash scripts/pd_command.sh amd64-0.57))
    gui=$(cd build-hosts/forky-gui/usr/lib/puredata/tcl && pwd)/pd-gui.tcl ;;
  *) echo "help_screenshots: no Pd $version (0.53 or 0.57)" >&2; exit 2 ;;
esac
dir=${1:-build/help-screenshots-$version}
out=$(mkdir -p "$dir" && cd "$dir" && pwd)
build_plugin
help=build/rondel~/rondel~-help.pd

tmp=$(mktemp -d /tmp/rondel-screenshots-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
# Pd takes -guicmd as one program name, to which it adds the port.
if [ -n "$gui" ]; then
  printf '#!/bin/sh\nexec wish "%s" "$@"\n' "$gui" >"$tmp/gui"
  chmod +x "$tmp/gui"
  pd+=(-guicmd "$tmp/gui")
fi

# A display number nobody uses: Xvfb picks it and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "help_screenshots: Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$tmp/display")

# Every subpatch of the help's main canvas opens at start-up by its name.
subpatches=$(awk '/^#N canvas/ { depth++ } /^#X restore/ { depth--; if (depth == 1) print $6 }' "$help" | tr -d ';')
sends=()
for s in $subpatches; do sends+=(-send "pd-$s vis 1"); done
# A profile of its own: the user's preferences and recent files stay out.
HOME=$tmp "${pd[@]}" -noprefs -nosound -stderr -path build/rondel~ -open "$help" "${sends[@]}" >"$tmp/pd.log" 2>&1 &
pids+=($!)

# window_of NAME: the id of the window whose title is "NAME - folder"
window_of() {
  local id
  for id in $(xdotool search --name . 2>/dev/null); do
    case "$(xdotool getwindowname "$id" 2>/dev/null)" in "$1 "*) echo "$id"; return 0 ;; esac
  done
  return 1
}

# shot NAME: waits for the window, raises it and writes NAME.png
shot() {
  local name=$1 id= file
  for _ in $(seq 100); do id=$(window_of "$name") && break; sleep 0.1; done
  [ -n "$id" ] || { echo "help_screenshots: no window for $name:"; cat "$tmp/pd.log"; exit 1; }
  sleep 1  # let the GUI draw every box
  xdotool windowraise "$id"
  sleep 0.3
  file="$out/${name%.pd}.png"
  import -window "$id" "$file"
  echo "$file ($(identify -format '%wx%h' "$file"))"
}

rm -f "$out"/*.png
for name in rondel~-help.pd $subpatches; do
  shot "$name"
done

# The example opened as a user opens it: a click on its message box (the
# canvas's position of the box, in the window below its menu bar).
if [ "$version" != 0.53 ]; then
  at=$(sed -n 's/^#X msg \([0-9]*\) \([0-9]*\) open the example;$/\1 \2/p' "$help")
  id=$(window_of multichannel)
  xdotool windowraise "$id"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  menu=$(( HEIGHT - $(sed -n 's/^#N canvas [0-9]* [0-9]* [0-9]* \([0-9]*\) multichannel .*/\1/p' "$help") ))
  xdotool mousemove --sync $((X + ${at% *} + 20)) $((Y + menu + ${at#* } + 8)) click 1
  shot rondel~-multichannel.pd
fi

console_clean "$tmp/pd.log" || { echo "help_screenshots: Pd reported the above"; exit 1; }

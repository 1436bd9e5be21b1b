#!/usr/bin/env bash
# What a Pd user meets first, checked in the real host:
#   help     the help patch opens with every box created and every wire made,
#            stays silent with DSP on and [output~] at 0 (so does the
#            multichannel example where the host has multichannel signals),
#            and leaves the one line for -m in a host without them to the
#            user's own patch;
#   install  `cmake --install` makes one rondel~/ folder that Pd finds by its
#            search path, and the help patch opens from there;
#   package  the deken archive is named as deken expects and holds the files;
#   source   a build from source on a machine without Google Test or Google
#            Benchmark makes the plug-in and its help, and no test program;
#   dek      the steps of the package README's "Install DEK file..." on a fresh
#            profile, run by that Pd's own deken code (PD_DEKEN_TCL), and
#            then [rondel~ 4] in that Pd with nothing added to its path.
# Usage: tests/pd_user_test.sh help|install|package|source|dek BUILD_DIR
# RONDEL_PD, if set, is the pd command to run (default: pd); PD_DEKEN_TCL
# its GUI's pd_deken.tcl (default: this machine's).
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/scripts/lib.sh"
# shellcheck source=/dev/null # written by CMake
source "$build/messages.sh"
tmp=$(mktemp -d /tmp/rondel-user-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# open_in_pd LOG PATCH [pd flags...]: opens a patch headless, then quits
open_in_pd() {
  local log=$1 patch=$2
  shift 2
  ( cd "$(dirname "$patch")" &&
    RONDEL_PD="timeout 60 ${RONDEL_PD:-pd}" pd_batch "$@" -open "$(basename "$patch")" -send "pd quit" ) >"$log" 2>&1
}

# clean_log LOG WHAT: the plug-in loaded once and nothing failed
clean_log() {
  console_clean "$1" 2>/dev/null || { echo "FAIL: $2:"; cat "$1"; exit 1; }
  [ "$(grep -c -x -F "$RONDEL_BANNER" "$1")" -eq 1 ] || { echo "FAIL: $2: plug-in not loaded:"; cat "$1"; exit 1; }
  echo "ok: $2"
}

# multichannel: whether the host has multichannel signals (Pd 0.54 on)
multichannel() {
  local minor
  minor=$(${RONDEL_PD:-pd} -version 2>&1 | sed -n 's/^Pd-0\.\([0-9]*\).*/\1/p' | head -n 1)
  [ -n "$minor" ] || { echo "FAIL: no version from ${RONDEL_PD:-pd} -version"; exit 1; }
  [ "$minor" -ge 54 ]
}

# The file this Pd takes for [output~], as it says with -verbose.
output_abstraction() {
  printf '#N canvas 0 0 300 200 12;\n#X obj 10 10 output~;\n' >"$tmp/find-output.pd"
  ( cd "$tmp" && RONDEL_PD="timeout 60 ${RONDEL_PD:-pd}" pd_batch -verbose -open find-output.pd -send "pd quit" ) 2>&1 | sed -n 's|.*tried \(/.*/output~\.pd\) and succeeded.*|\1|p' | head -n 1
}

# run_for LOG PATCH...: the patches opened in this order, DSP on, two seconds
# of logical time, then quit
run_for() {
  local log=$1 opens=() p
  shift
  for p in "$@"; do opens+=(-open "$p"); done
  python3 - "$tmp/driver.pd" "$src/scripts" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from pdpatch import Canvas

c = Canvas("#N canvas 0 0 300 200 12;")
lb, later = c.obj(10, 10, "loadbang"), c.obj(10, 70, "delay 2000")
c.wire(lb, 0, c.msg(10, 40, "\\; pd dsp 1"), 0)
c.wire(lb, 0, later, 0)
c.wire(later, 0, c.msg(10, 100, "\\; pd quit"), 0)
c.write(sys.argv[1])
EOF
  ( cd "$tmp" && RONDEL_PD="timeout 120 ${RONDEL_PD:-pd}" pd_batch -path "$build/rondel~" \
      "${opens[@]}" -open "$tmp/driver.pd" ) >"$log" 2>&1
}

# Everything a patch sends to the sound card goes through [dac~]. In copies
# of the help, of the example and of this Pd's [output~] (which a patch's
# own folder holds before the search path; the example uses it), every
# [dac~] becomes a probe that posts a line as soon as any of its inputs is
# not silent; a patch that sounds into [dac~], and one that feeds [output~]
# at full level (100: the top in every version), show that the probe hears.
silent_by_itself() {
  local probe=$tmp/probe
  mkdir "$probe"
  python3 - "$probe/rondel-probe~.pd" "$src/scripts" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from pdpatch import Canvas

c = Canvas("#N canvas 0 0 700 200 12;")
sel = c.obj(10, 110, "sel 1", "sounding")
for i in range(16):
    x = 10 + 40 * i
    inlet, env, loud = c.obj(x, 10, "inlet~"), c.obj(x, 40, "env~"), c.obj(x, 70, "> 0")
    c.wire(inlet, 0, env, 0)
    c.wire(env, 0, loud, 0)
    c.wire(loud, 0, sel, 0)
# the first sound closes the gate behind the one line it posts
gate, then, close = c.obj(10, 140, "spigot 1"), c.obj(10, 170, "t b b"), c.msg(100, 200, "0")
say = c.obj(10, 230, "print rondel-probe: sounding")
c.wire(sel, 0, gate, 0)
c.wire(gate, 0, then, 0)
c.wire(then, 1, close, 0)
c.wire(close, 0, gate, 1)
c.wire(then, 0, say, 0)
c.wire(c.obj(300, 110, "loadbang"), 0, c.obj(300, 140, "print rondel-probe: listening"), 0)
c.write(sys.argv[1])
EOF
  local f patches=("$probe/rondel~-help.pd")
  sed -E 's/^(#X obj [0-9-]+ [0-9-]+) dac~([ ;])/\1 rondel-probe~\2/' "$build/rondel~/rondel~-help.pd" >"$probe/rondel~-help.pd"
  grep -q "rondel-probe~" "$probe/rondel~-help.pd" || { echo "FAIL: no [dac~] in the help"; exit 1; }
  if multichannel; then
    f=$(output_abstraction)
    [ -f "$f" ] || { echo "FAIL: this Pd names no file for [output~]"; exit 1; }
    sed -E 's/^(#X obj [0-9-]+ [0-9-]+) dac~([ ;])/\1 rondel-probe~\2/' "$f" >"$probe/output~.pd"
    grep -q "rondel-probe~" "$probe/output~.pd" || { echo "FAIL: no [dac~] in $f"; exit 1; }
    sed -E 's/^(#X obj [0-9-]+ [0-9-]+) dac~([ ;])/\1 rondel-probe~\2/' "$build/rondel~/rondel~-multichannel.pd" \
      >"$probe/rondel~-multichannel.pd"
    patches+=("$probe/rondel~-multichannel.pd")
  fi
  run_for "$tmp/silent.log" "${patches[@]}"
  if ! console_clean "$tmp/silent.log" sounding || ! grep -q "rondel-probe: listening" "$tmp/silent.log"; then
    echo "FAIL: the help (DSP on, [output~] at 0):"; cat "$tmp/silent.log"; exit 1
  fi
  printf '%s\n' "#N canvas 0 0 300 200 12;" "#X obj 10 10 osc~ 440;" "#X obj 10 80 rondel-probe~;" \
    "#X connect 0 0 1 0;" >"$probe/heard.pd"
  run_for "$tmp/heard.log" "$probe/heard.pd"
  grep -q "rondel-probe: sounding" "$tmp/heard.log" ||
    { echo "FAIL: the probe does not hear a sound:"; cat "$tmp/heard.log"; exit 1; }
  if multichannel; then
    printf '%s\n' "#N canvas 0 0 300 200 12;" "#X obj 10 10 osc~ 440;" "#X obj 10 80 output~;" \
      "#X obj 150 10 loadbang;" "#X msg 150 40 level 100;" \
      "#X connect 0 0 1 0;" "#X connect 2 0 3 0;" "#X connect 3 0 1 0;" >"$probe/heard-output.pd"
    run_for "$tmp/heard-output.log" "$probe/heard-output.pd"
    grep -q "rondel-probe: sounding" "$tmp/heard-output.log" ||
      { echo "FAIL: the probe does not hear [output~] at level 1:"; cat "$tmp/heard-output.log"; exit 1; }
  fi
  echo "ok: silent with DSP on and [output~] at 0: the help$( [ ${#patches[@]} -gt 1 ] && echo " and the multichannel example")"
}

# In a host without multichannel signals the first -m object posts one line;
# the help has none, so the line goes to the user's patch opened after it.
fallback_line_left_to_the_user() {
  local lines
  printf '#N canvas 0 0 300 200 12;\n#X obj 10 10 rondel~ -m 8;\n' >"$tmp/users.pd"
  run_for "$tmp/fallback.log" "$build/rondel~/rondel~-help.pd" "$tmp/users.pd"
  lines=$(grep -c "^rondel~: -m needs Pd 0.54" "$tmp/fallback.log" || true)
  if multichannel; then want=0; else want=1; fi
  [ "$lines" -eq "$want" ] || { echo "FAIL: $lines lines for -m, not $want:"; cat "$tmp/fallback.log"; exit 1; }
  echo "ok: the help leaves the line for -m ($want here) to the user's patch"
}

case $mode in
  help)
    open_in_pd "$tmp/log" "$build/rondel~/rondel~-help.pd"
    clean_log "$tmp/log" "help patch opens in the build folder"
    grep -q "updated for rondel~ [0-9]" "$build/rondel~/rondel~-help.pd" || { echo "FAIL: no version in the help"; exit 1; }
    describe() { sed -n 's/^#X text [0-9]* [0-9]* DESCRIPTION \(.*\);$/\1/p' "$1" ; }
    help_says=$(describe "$build/rondel~/rondel~-help.pd")
    meta_says=$(describe "$build/rondel~/rondel~-meta.pd")
    [ -n "$help_says" ] && [ "$help_says" = "$meta_says" ] ||
      { echo "FAIL: the help describes the object as '$help_says', the meta file as '$meta_says'"; exit 1; }
    echo "ok: help and meta file describe the object alike"
    silent_by_itself
    fallback_line_left_to_the_user
    ;;
  install)
    cmake --install "$build" --prefix "$tmp/extra" >/dev/null
    plugin=$(cd "$build/rondel~" && ls -t | grep '^rondel~\.' | head -n 1)  # the newest: older builds may have left other names
    for f in "$plugin" rondel~-help.pd rondel~-meta.pd rondel~-multichannel.pd README.md LICENSE.txt; do
      [ -f "$tmp/extra/rondel~/$f" ] || { echo "FAIL: $f not installed"; ls -R "$tmp/extra"; exit 1; }
    done
    echo "ok: installed into $tmp/extra/rondel~"
    open_in_pd "$tmp/log1" "$tmp/extra/rondel~/rondel~-help.pd" -path "$tmp/extra"
    clean_log "$tmp/log1" "help patch opens from the installed folder"
    # A patch elsewhere finds the object through the search path alone.
    mkdir "$tmp/elsewhere"
    printf '#N canvas 0 0 300 200 12;\n#X obj 10 10 rondel~ 8;\n#X obj 10 60 dac~;\n#X connect 0 7 1 0;\n' \
      > "$tmp/elsewhere/uses-it.pd"
    open_in_pd "$tmp/log2" "$tmp/elsewhere/uses-it.pd" -path "$tmp/extra"
    clean_log "$tmp/log2" "a patch elsewhere finds [rondel~ 8] through the search path"
    ;;
  package)
    RONDEL_BUILD_DIR=$build bash "$src/scripts/package.sh" "$tmp/out" >/dev/null
    version=$(sed -n 's/^project(rondel_tilde VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
    dek=$(cd "$tmp/out" && ls ./*.dek)
    # The name as Pd's deken plugin parses it: rondel~[vVERSION](OS-CPU-FLOATSIZE)…
    archs=$(sed -n 's/^\.\/rondel~\[v'"$version"'\]\(\(([A-Za-z]*-[a-z0-9]*-\(32\|64\))\)*\)\.dek$/\1/p' <<<"$dek" | tr '()' '\n\n' | grep . || true)
    [ -n "$archs" ] || { echo "FAIL: package named $dek"; exit 1; }
    echo "ok: named $dek"
    # The checksum as Pd's deken checks it, with its own code; the line that
    # sha256sum writes (digest, two spaces, name) must fail the same check.
    deken_tcl=${PD_DEKEN_TCL:-/usr/lib/puredata/tcl/pd_deken.tcl}
    [ -f "$deken_tcl" ] || { echo "FAIL: no $deken_tcl to check the checksum with (install puredata-gui)"; exit 1; }
    deken_accepts() { tclsh "$src/tests/deken_sha256_check.tcl" "$deken_tcl" "$1"; }
    grep -q -x -E "[0-9a-f]{64}" "$tmp/out/$dek.sha256" || { echo "FAIL: checksum file:"; cat "$tmp/out/$dek.sha256"; exit 1; }
    [ "$(deken_accepts "$tmp/out/$dek")" = 1 ] || { echo "FAIL: Pd's deken refuses the checksum"; exit 1; }
    mkdir "$tmp/line"
    cp "$tmp/out/$dek" "$tmp/line/"
    ( cd "$tmp/line" && sha256sum "$dek" > "$dek.sha256" )
    [ "$(deken_accepts "$tmp/line/$dek")" = 0 ] || { echo "FAIL: the deken check accepts sha256sum's line too"; exit 1; }
    echo "ok: Pd's deken accepts the checksum file (and refuses sha256sum's line)"
    printf 'rondel~\tspread one signal over N loudspeakers on a circle\n' | cmp -s - "$tmp/out/$dek.txt" ||
      { echo "FAIL: object list:"; cat "$tmp/out/$dek.txt"; exit 1; }
    listing=$(cd "$tmp/out" && cmake -E tar tf "$dek" | sed 's|/$||' | sort)
    want=$(printf '%s\n' "rondel~" "rondel~/LICENSE.txt" "rondel~/README.md" "rondel~/rondel~-help.pd" \
             "rondel~/rondel~-meta.pd" "rondel~/rondel~-multichannel.pd" | sort)
    # Each architecture in the name, one plug-in under the name its Pd looks for.
    while read -r arch; do
      p=$(platform_where deken "$arch")
      [ -n "$p" ] || { echo "FAIL: unknown architecture $arch in $dek"; exit 1; }
      platform "$p"
      want=$(printf '%s\nrondel~/%s\n' "$want" "$p_file" | sort -u)
    done <<<"$archs"
    [ "$listing" = "$want" ] || { echo "FAIL: archive holds:"; echo "$listing"; exit 1; }
    # The 32-bit ARM plug-in is ARMv6: Pd's deken offers it on an ARMv6 system
    # (Pi 1, Zero) and, standing in for ARMv7, on every later Pi.
    if grep -q -x Linux-armv6-32 <<<"$archs"; then
      for machine in armv6l armv7l; do
        # shellcheck disable=SC2086 # one word per architecture
        [ "$(tclsh "$src/tests/deken_arch_check.tcl" "$deken_tcl" Linux $machine 32 $archs)" = 1 ] ||
          { echo "FAIL: Pd's deken on Linux $machine does not offer $dek"; exit 1; }
      done
      echo "ok: Pd's deken offers the package on armv6l and armv7l"
    fi
    echo "ok: archive holds one folder rondel~/ with $(echo "$listing" | wc -l) entries"
    # The unpacked folder works as a Pd search path entry.
    ( cd "$tmp" && mkdir unpacked && cd unpacked && cmake -E tar xf "$tmp/out/$dek" )
    # Its README is the user's, and everything it links to is in the package.
    readme=$tmp/unpacked/rondel~/README.md
    grep -q "Install DEK file" "$readme" || { echo "FAIL: the package's README is not the user's:"; head "$readme"; exit 1; }
    links=$(sed 's/`[^`]*`//g' "$readme" | grep -o -E '\]\([^)]+\)' | sed 's/^](//; s/)$//' | grep -v -E '^[a-z]+:' || true)
    for link in $links; do
      [ -e "$tmp/unpacked/rondel~/$link" ] || { echo "FAIL: README links to $link, which the package lacks"; exit 1; }
    done
    echo "ok: the package's README is the user's, with no link to a missing file"
    open_in_pd "$tmp/log" "$tmp/unpacked/rondel~/rondel~-help.pd" -path "$tmp/unpacked"
    clean_log "$tmp/log" "help patch opens from the unpacked package"
    ;;
  source)
    # A user's two lines, on a machine that lacks both test libraries.
    cmake -S "$src" -B "$tmp/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE >"$tmp/configure.log" 2>&1 ||
      { echo "FAIL: configure:"; cat "$tmp/configure.log"; exit 1; }
    grep -q "^-- rondel~: skipping the tests .* and benchmarks" "$tmp/configure.log" ||
      { echo "FAIL: no line saying the tests are skipped:"; cat "$tmp/configure.log"; exit 1; }
    touch "$tmp/configured"
    cmake --build "$tmp/build" -j2 >"$tmp/build.log" 2>&1 || { echo "FAIL: build:"; cat "$tmp/build.log"; exit 1; }
    plugin=$(cd "$build/rondel~" && ls -t | grep '^rondel~\.' | head -n 1)  # named for this machine's CPU
    for f in "$plugin" rondel~-help.pd rondel~-meta.pd rondel~-multichannel.pd README.md LICENSE.txt; do
      [ -f "$tmp/build/rondel~/$f" ] || { echo "FAIL: the build made no $f"; exit 1; }
    done
    built=$(cd "$tmp/build" && find . -type f -newer "$tmp/configured" ! -path "*/CMakeFiles/*")
    [ "$built" = "./rondel~/$plugin" ] || { echo "FAIL: a user's build made:"; echo "$built"; exit 1; }
    echo "ok: a plain build without the test libraries makes the plug-in and its help only"
    # Asking for the tests there says what is missing instead of building half.
    if cmake -S "$src" -B "$tmp/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DRONDEL_TESTS=ON \
         >"$tmp/tests.log" 2>&1; then
      echo "FAIL: tests turned on without Google Test configured:"; cat "$tmp/tests.log"; exit 1
    fi
    grep -q "GTest" "$tmp/tests.log" || { echo "FAIL: no word of Google Test:"; cat "$tmp/tests.log"; exit 1; }
    echo "ok: tests turned on without Google Test stop the configure and name it"
    ;;
  dek)
    RONDEL_BUILD_DIR=$build bash "$src/scripts/package.sh" "$tmp/out" >/dev/null
    dek=$(ls "$tmp"/out/*.dek)
    deken_tcl=${PD_DEKEN_TCL:-/usr/lib/puredata/tcl/pd_deken.tcl}
    [ -f "$deken_tcl" ] || { echo "FAIL: no $deken_tcl (install puredata-gui)"; exit 1; }
    install_dek() {  # HOME CHOICE: Pd's dialogs as the user meets them
      timeout 60 tclsh "$src/tests/deken_install_check.tcl" "$deken_tcl" "$dek" "$1" "$2" 2>&1
    }
    name=$(basename "$dek")
    # A folder that is not there yet is refused.
    mkdir "$tmp/home1"
    said=$(install_dek "$tmp/home1" "$tmp/home1/.local/lib/pd/extra")
    want=$(printf '%s\n' "choose Install externals to directory: | $tmp/home1" \
      "ask Please select a (writable) installation directory!" "ask Failed to install 'rondel~'!")
    [ "$said" = "$want" ] || { echo "FAIL: a missing folder, Pd says:"; echo "$said"; exit 1; }
    echo "ok: a folder that does not exist is refused"
    # The package README's steps: make the folder, choose it, answer yes.
    mkdir -p "$tmp/home/.local/lib/pd/extra"
    said=$(install_dek "$tmp/home" "$tmp/home/.local/lib/pd/extra")
    want=$(printf '%s\n' "choose Install externals to directory: | $tmp/home" \
      "ask Install $name to $tmp/home/.local/lib/pd/extra?" "post [deken] Successfully installed 'rondel~'!")
    [ "$said" = "$want" ] || { echo "FAIL: Pd's installer says:"; echo "$said"; echo "instead of:"; echo "$want"; exit 1; }
    [ -f "$tmp/home/.local/lib/pd/extra/rondel~/rondel~-help.pd" ] ||
      { echo "FAIL: nothing in the folder:"; ls -R "$tmp/home/.local"; exit 1; }
    echo "ok: $deken_tcl asks for a folder from home, installs there, asks nothing about the search path"
    # Pd finds it there with a fresh profile (its preferences read, unlike
    # pd_batch's runs) and no -path.
    printf '#N canvas 0 0 300 200 12;\n#X obj 10 10 rondel~ 4;\n#X obj 10 60 dac~;\n#X connect 0 3 1 0;\n' >"$tmp/uses-it.pd"
    ( cd "$tmp" && HOME=$tmp/home timeout 60 ${RONDEL_PD:-pd} -nogui -nosound -batch -stderr -open uses-it.pd \
        -send "pd quit" ) >"$tmp/log" 2>&1
    clean_log "$tmp/log" "[rondel~ 4] from ~/.local/lib/pd/extra with nothing added to the search path"
    ;;
  *) echo "usage: $0 help|install|package|source|dek BUILD_DIR" >&2; exit 2 ;;
esac

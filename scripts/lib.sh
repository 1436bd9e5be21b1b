# Shared by the scripts and the shell tests: sourced, never run.
#   pd_batch ARGS...          Pd headless, off-line, as fast as the CPU allows
#   console_clean LOG [RE]    the one check of a Pd console log
#   build_plugin [TARGET...]  this machine's release build of the plug-in
#   platform P / platforms    the platform table (scripts/platforms.txt),
#   platform_where, platform_arg   looked up by a column or a script's argument
#   cpu_seconds LOG CMD...    user + system seconds of one command
#   median                    median of the numbers on standard input
#   debian_mirror             the Debian mirror apt installs from
# RONDEL_PD, if set, is the pd command (default: pd); RONDEL_PD_WRAPPER, if
# set, is put before it (e.g. env with sanitizer runtimes).

RONDEL_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# pd_batch ARGS...: Pd without GUI or sound card, running its scheduler as
# fast as it can, its console on stderr; ARGS add paths, patches, messages.
pd_batch() {
  # shellcheck disable=SC2086 # the commands carry arguments
  ${RONDEL_PD_WRAPPER:-} ${RONDEL_PD:-pd} -nogui -nosound -batch -noprefs -stderr "$@"
}

# What in a Pd console means that something went wrong: a box not created,
# a cord not made, any error line, a sanitizer report.
RONDEL_CONSOLE_FAULTS="couldn't create|error|connection failed|no such object|bad arguments|sanitizer"

# console_clean LOG [EXTRA_RE]: true if LOG shows no fault (nor EXTRA_RE);
# otherwise prints the faulty lines to stderr.
console_clean() {
  local re=$RONDEL_CONSOLE_FAULTS
  [ -n "${2:-}" ] && re="$re|$2"
  if grep -q -i -E "$re" "$1"; then
    grep -i -E "$re" "$1" | head -20 >&2
    return 1
  fi
}

# build_plugin [TARGET...]: the Debian packages and this machine's release
# build (build/) of the plug-in and TARGETs; nothing when RONDEL_PLUGIN_DIR
# names a plug-in built elsewhere.
build_plugin() {
  [ -z "${RONDEL_PLUGIN_DIR:-}" ] || return 0
  bash "$RONDEL_SRC/scripts/setup.sh"
  cmake -S "$RONDEL_SRC" -B "$RONDEL_SRC/build" >/dev/null
  cmake --build "$RONDEL_SRC/build" -j"$(nproc)" --target rondel_tilde "$@" >/dev/null
}

# platform P: sets p_folder p_toolchain p_tools p_floats p_host p_emulator
# p_file p_deken p_pd from P's row of the platform table ("-" becomes empty);
# fails for a platform not in it.
platform() {
  local row
  row=$(awk -v p="$1" '$1 == p' "$RONDEL_SRC/scripts/platforms.txt")
  [ -n "$row" ] || { echo "no platform $1 in scripts/platforms.txt (known: $(platforms | paste -sd ' '))" >&2; return 1; }
  local name
  read -r name p_folder p_toolchain p_tools p_floats p_host p_emulator p_file p_deken p_pd <<<"$row"
  local v
  for v in p_folder p_toolchain p_tools p_floats p_host p_emulator p_file p_deken p_pd; do
    [ "${!v}" != - ] || printf -v "$v" '%s' ""
  done
}

# platform_where COLUMN VALUE: the first platform whose COLUMN (folder, file,
# deken, …; the names of `platform`'s variables without p_) is VALUE
platform_where() {
  local columns=(platform folder toolchain tools floats host emulator file deken) i
  for i in "${!columns[@]}"; do
    [ "${columns[$i]}" = "$1" ] || continue
    awk -v c=$((i + 1)) -v v="$2" '!/^#/ && index("," $c ",", "," v ",") { print $1; exit }' "$RONDEL_SRC/scripts/platforms.txt"
    return
  done
  echo "platform_where: no column $1" >&2
  return 1
}

# platform_arg PREFIX [ARG]: ARG as a platform name, PREFIX- put before it
# when it lacks one (a script's "amd64" for windows-amd64); the first
# platform of PREFIX without ARG. Fails for one not in the table.
platform_arg() {
  local p=${2:-$(platforms "$1-" | head -n 1)}
  case $p in "$1"-*) ;; *) p=$1-$p ;; esac
  platform "$p" && echo "$p"
}

# platforms [PREFIX]: the platform names, in the table's order
platforms() {
  awk -v p="${1:-}" '!/^#/ && NF && index($1, p) == 1 { print $1 }' "$RONDEL_SRC/scripts/platforms.txt"
}

# cpu_seconds LOG COMMAND...: runs COMMAND (its stderr to LOG, its stdout
# dropped) and prints its user + system CPU seconds; fails if LOG shows a fault.
cpu_seconds() {
  local log=$1 t
  shift
  t=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>"$log"; } 2>&1 )
  console_clean "$log" || { echo "$* failed, see $log" >&2; return 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
}

# median: the median of the numbers on standard input, one or more per line
median() {
  tr ' ' '\n' | grep . | sort -g |
    awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# The Debian mirror this machine installs from: the first "main" source in apt's configuration.
debian_mirror() {
  local m
  m=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
      /^[ \t]*#/ { next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { suites = $0 }
      /^$/ { if (uri != "" && suites !~ /-security/) { print uri; exit } uri = ""; suites = "" }
      END { if (uri != "" && suites !~ /-security/) print uri }' | head -n 1)
  if [ -z "$m" ]; then
    m=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' | head -n 1)
  fi
  [ -n "$m" ] || { echo "no Debian mirror found in /etc/apt" >&2; return 1; }
  echo "${m%/}"
}

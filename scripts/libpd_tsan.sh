#!/usr/bin/env bash
# Builds a multi-instance libpd (PDINSTANCE, one pd_this per thread) from Pd
# 0.53.1's own sources (scripts/pd_source.sh) with ThreadSanitizer, for the
# many-thread run of tests/libpd: Debian's libpd is not instrumented, and a
# data race inside Pd or between Pd and the plug-in is seen only where both
# are. Into DIR/libpd-tsan-0.53.1/ (default build-hosts/): lib/libpd.so and
# include/ (m_pd.h, z_libpd.h). Done once; a stamp marks it.
# Prints the folder.
# Usage: scripts/libpd_tsan.sh [DIR=build-hosts]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-hosts}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
src=$(bash scripts/pd_source.sh "$dir")/src
version=0.53.1
out=$dir/libpd-tsan-$version
cc=${CC:-gcc}
flags="-fsanitize=thread -g -O1 -fPIC"
# What Pd's configure would find on Linux; HAVE_LIBDL lets it load plug-ins.
defines="-DPD -DPD_INTERNAL -DUSEAPI_DUMMY -DPDINSTANCE=1 -DPDTHREADS=1 -DHAVE_UNISTD_H -DHAVE_ENDIAN_H -DHAVE_ALLOCA_H -DHAVE_LIBDL"
# The stamp names what the build is made of: a change in it builds anew.
stamp="$version $cc $flags $defines fftsg"
if [ "$(cat "$out.ready" 2>/dev/null)" = "$stamp" ]; then
  echo "$out"
  exit 0
fi
rm -rf "$out"
mkdir -p "$out/obj" "$out/lib" "$out/include"
start=$SECONDS
# Pd's own list of its core (pd_SOURCES_core in src/Makefile.am) with its
# own FFT (no FFTW), and libpd's files: what Pd's build puts into libpd.la,
# without the extra objects.
core="$(awk '/^pd_SOURCES_core = /,/\$\(empty\)/' "$src/Makefile.am" | grep -o '[a-z_0-9]*\.c') d_fft_fftsg.c"
libpd="z_libpd.c z_hooks.c x_libpdreceive.c s_audio_dummy.c s_libpdmidi.c"
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
# shellcheck disable=SC2086 # the lists are words
printf '%s\n' $core $libpd | xargs -P "$jobs" -I{} sh -c \
  "$cc $flags $defines -w -c '$src/{}' -o '$out/obj/{}.o'" >"$out.log" 2>&1 ||
  { echo "libpd_tsan: compile failed:" >&2; tail -20 "$out.log" >&2; exit 1; }
$cc -shared -fsanitize=thread -Wl,--no-undefined -o "$out/lib/libpd.so" "$out"/obj/*.o -lm -lpthread -ldl >>"$out.log" 2>&1 ||
  { echo "libpd_tsan: link failed:" >&2; tail -20 "$out.log" >&2; exit 1; }
cp "$src/m_pd.h" "$src/z_libpd.h" "$out/include/"
rm -rf "$out/obj"
echo "$stamp" >"$out.ready"
echo "libpd_tsan: built in $((SECONDS - start)) s" >&2
echo "$out"

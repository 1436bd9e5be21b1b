#!/usr/bin/env bash
# Debian's package pd-rondel, made and checked the way Debian makes and
# checks its packages (docs/platforms.md#debian-packages). Run as root.
#   source              the source package (dpkg-source -b) in build-debian/
#   build ARCH          dpkg-buildpackage in a fresh bookworm root with only
#                       build-essential and the declared Build-Depends
#                       (crossbuild-essential-ARCH and -a ARCH for i386,
#                       arm64, armhf); build-debian/ARCH/
#   lintian ARCH        bookworm's lintian on the .dsc, the .deb and the
#                       .changes: fails on any error or warning
#   autopkgtest ARCH [SUITE=bookworm]
#                       debian/tests in a fresh root of SUITE and ARCH
#                       (autopkgtest's chroot backend; arm64 and armhf
#                       under qemu-user, see scripts/foreign_root.py)
#   lifecycle ARCH      install, upgrade from the previous build, remove
#                       and purge in a fresh root: nothing may be left
# Each fresh root is a new layer over a root that mmdebstrap made once;
# those and the packages apt downloaded are kept in build-hosts/debian/.
# Usage: scripts/debian.sh source | build ARCH | lintian ARCH | autopkgtest ARCH [SUITE] | lifecycle ARCH
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
source scripts/lib.sh
out=$src/build-debian
cache=$src/build-hosts/debian
mkdir -p "$out" "$cache/archives/partial"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}
project=$(sed -n 's/^project(rondel_tilde VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$upstream" = "$project" ] ||
  { echo "debian.sh: debian/changelog is at $upstream, CMakeLists.txt at $project: add a changelog entry" >&2; exit 1; }
dsc=$out/pd-rondel_$version.dsc

# base NAME SUITE ARCH VARIANT [PACKAGES]: the base root NAME, made once by
# mmdebstrap (a foreign one under qemu-user) and never changed after: each
# use lays a fresh root over it (fresh_root)
base() {
  local name=$1 suite=$2 arch=$3 variant=$4 packages=${5:-} dir=$cache/$1
  exec 9>"$cache/.lock"
  flock 9
  if [ "$(cat "$dir.ready" 2>/dev/null)" != "$suite $arch $variant $packages" ]; then
    rm -rf "$dir" "$dir.ready"
    local start=$SECONDS
    # Releases past their support date carry an old Valid-Until.
    python3 scripts/foreign_root.py "$arch" mmdebstrap --quiet --variant="$variant" --arch="$arch" \
      ${packages:+--include="$packages"} --dpkgopt=force-unsafe-io \
      --aptopt='Acquire::Check-Valid-Until "false"' \
      "$suite" "$dir" "$(debian_mirror)" >"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
    echo "$suite $arch $variant $packages" >"$dir.ready"
    echo "debian.sh: root $name made in $((SECONDS - start)) s" >&2
  fi
  flock -u 9
  echo "$dir"
}

# fresh_root BASE: a new, empty layer over BASE (build-debian/root.*/):
# what is put into its upper/ shows in the root, and what the root writes
# lands there; the root itself is root/ while in_root or with_mounts runs.
fresh_root() {
  local layer
  layer=$(mktemp -d "$out/root.XXXXXX")
  mkdir -p "$layer/upper/etc" "$layer/work" "$layer/root"
  cp /etc/resolv.conf "$layer/upper/etc/resolv.conf"
  # apt's download cache, shared between roots by hard links (each root has
  # its own directory and lock)
  mkdir -p "$layer/upper/var/cache/apt/archives"
  find "$cache/archives" -maxdepth 1 -name '*.deb' -exec cp -l -t "$layer/upper/var/cache/apt/archives/" {} +
  echo "$1" >"$layer/base"
  echo "$layer"
}

# drop_root LAYER: keeps what LAYER's apt downloaded, then removes LAYER
drop_root() {
  find "$1/upper/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -l -t "$cache/archives/" {} + 2>/dev/null || true
  rm -rf "$1"
}

# with_mounts ARCH LAYER COMMAND...: COMMAND with LAYER's root mounted at
# LAYER/root (its base, the layer, /proc and /dev),
# for COMMAND alone; in_root: COMMAND inside that root.
with_mounts() {
  local arch=$1 layer=$2
  shift 2
  # (the layer is mounted before the namespace of a foreign root is entered:
  # an overlay mounted inside a user namespace cannot move its base's
  # directories, which dpkg does)
  unshare --mount --pid --fork --mount-proc --propagation private -- sh -c '
    layer=$1; shift
    root=$layer/root
    mount -t overlay overlay -o "lowerdir=$(cat "$layer/base"),upperdir=$layer/upper,workdir=$layer/work" "$root" &&
      mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && exec "$@"' \
    sh "$layer" python3 scripts/foreign_root.py "$arch" "$@"
}
in_root() {
  with_mounts "$1" "$2" chroot "$2/root" "${@:3}"
}

apt_quiet=(-o Acquire::Check-Valid-Until=false -o APT::Keep-Downloaded-Packages=true -o Dpkg::Use-Pty=0 -qq)

make_source() {
  rm -rf "$out/source" "$out"/pd-rondel_*
  local tree=$out/source/pd-rondel-$upstream
  mkdir -p "$tree"
  # The upstream tarball: the project's files as git has them (committed or
  # not), without debian/; its time is the last commit's, so a tree gives
  # the same tarball every time.
  local when
  when=$(git log -1 --format=%ct 2>/dev/null || echo 0)
  git ls-files -z --cached --others --exclude-standard | grep -z -v '^debian/' |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - --sort=name --mtime="@$when" --owner=0 --group=0 --numeric-owner \
        --transform "s|^|pd-rondel-$upstream/|" -cf - | gzip -n -9 >"$out/pd-rondel_$upstream.orig.tar.gz"
  tar -C "$out/source" -xzf "$out/pd-rondel_$upstream.orig.tar.gz"
  cp -r debian "$tree/"
  ( cd "$out" && dpkg-source -b "source/pd-rondel-$upstream" >"$out/source.log" ) || { cat "$out/source.log"; exit 1; }
  rm -rf "$out/source"
  echo "ok: $(basename "$dsc")"
}

build() {
  local arch=$1 native host
  native=$(dpkg --print-architecture)
  [ -f "$dsc" ] || { echo "debian.sh: no $dsc: run scripts/debian.sh source first" >&2; exit 1; }
  local root dest=$out/$arch
  root=$(fresh_root "$(base bookworm-"$native"-buildd bookworm "$native" buildd)")
  trap 'drop_root "$root"' EXIT
  mkdir -p "$root/upper/build"
  cp "$dsc" "$out/pd-rondel_$upstream.orig.tar.gz" "$out/pd-rondel_$version.debian.tar.xz" "$root/upper/build/"
  local cross="" how="-F"
  if [ "$arch" != "$native" ]; then cross="-a $arch"; how="-B"; fi
  in_root "$native" "$root" sh -euc '
    arch=$1 cross=$2 how=$3; shift 3
    export DEBIAN_FRONTEND=noninteractive
    if [ -n "$cross" ]; then dpkg --add-architecture "$arch"; fi
    apt-get "$@" update
    # as on Debian cross builders: the cross compilers and the C library of ARCH
    if [ -n "$cross" ]; then apt-get "$@" install -y --no-install-recommends "crossbuild-essential-$arch" "libc6-dev:$arch"; fi
    apt-get "$@" build-dep -y --no-install-recommends $cross /build/*.dsc
    useradd --create-home builder
    chown -R builder /build
    cd /build
    runuser -u builder -- dpkg-source -x *.dsc src
    cd src
    runuser -u builder -- dpkg-buildpackage -us -uc $how $cross' \
    sh "$arch" "$cross" "$how" "${apt_quiet[@]}" >"$out/build-$arch.log" 2>&1 ||
    { tail -n 60 "$out/build-$arch.log"; exit 1; }
  rm -rf "$dest"
  mkdir -p "$dest"
  cp "$root"/upper/build/*.deb "$root"/upper/build/*.changes "$root"/upper/build/*.buildinfo "$dest/"
  cp "$out/build-$arch.log" "$dest/"
  if [ "$how" = -F ]; then cp "$root"/upper/build/*.dsc "$root"/upper/build/*.tar.* "$dest/"; fi
  # unpacked, for the tests that run its plug-in in Pd
  dpkg-deb -x "$dest/pd-rondel_${version}_$arch.deb" "$dest/unpacked"
  drop_root "$root"
  trap - EXIT
  echo "ok: $(cd "$dest" && ls ./*.deb ./*.changes | sed 's|^\./||' | paste -sd ' ')"
}

lintian_check() {
  local arch=$1 dest=$out/$1
  local files=("$dsc" "$dest"/pd-rondel_*.deb "$dest"/*.changes)
  local status=0
  lintian --info --display-info --pedantic --show-overrides "${files[@]}" >"$dest/lintian.log" 2>&1 || status=$?
  cat "$dest/lintian.log"
  if grep -q '^[EW]: ' "$dest/lintian.log" || [ "$status" -ne 0 ]; then
    echo "FAIL: lintian reports errors or warnings (exit $status)"; return 1
  fi
  echo "ok: lintian, no error or warning: $(printf '%s\n' "${files[@]}" | xargs -n1 basename | paste -sd ' ')"
}

autopkgtest_run() {
  local arch=$1 suite=${2:-bookworm} dest=$out/$1
  local root deb
  deb=$(ls "$dest"/pd-rondel_"$version"_"$arch".deb)
  root=$(fresh_root "$(base "$suite-$arch-apt" "$suite" "$arch" apt)")
  trap 'drop_root "$root"' EXIT
  local log=$dest/autopkgtest-$suite
  rm -rf "$log"
  local status=0
  # The tests of the source package, alone in a tree (a .dsc or a whole
  # source tree would bring dpkg-dev into the root to unpack or clean it).
  local tree=$out/tree-$arch-$suite
  rm -rf "$tree" "$tree.src"
  dpkg-source -x "$dsc" "$tree.src" >/dev/null 2>&1
  mkdir -p "$tree/debian"
  mv "$tree.src/debian/tests" "$tree/debian/"
  rm -rf "$tree.src"
  with_mounts "$arch" "$root" autopkgtest --output-dir "$log" --apt-upgrade \
    "$deb" "$tree" -- chroot "$root/root" >"$log.log" 2>&1 || status=$?
  rm -rf "$tree"
  drop_root "$root"
  trap - EXIT
  cat "$log.log"
  [ "$status" -eq 0 ] || { echo "FAIL: autopkgtest in $suite $arch (exit $status)"; return 1; }
  echo "ok: autopkgtest of pd-rondel_${version}_$arch.deb in $suite $arch"
}

lifecycle() {
  local arch=$1 dest=$out/$1
  local root deb
  deb=$dest/pd-rondel_${version}_$arch.deb
  root=$(fresh_root "$(base "bookworm-$arch-apt" bookworm "$arch" apt)")
  trap 'drop_root "$root"' EXIT
  # The previous build: this one, one version lower (its files, scripts and
  # dependencies are the ones an upgrade meets).
  mkdir -p "$root/upper/build"
  local unpacked=$root/previous
  dpkg-deb -R "$deb" "$unpacked"
  sed -i "s/^Version: .*/Version: ${version}~previous/" "$unpacked/DEBIAN/control"
  dpkg-deb -b --root-owner-group "$unpacked" "$root/upper/build/previous.deb" >/dev/null
  rm -rf "$unpacked"
  cp "$deb" "$root/upper/build/current.deb"
  in_root "$arch" "$root" sh -euc '
    export DEBIAN_FRONTEND=noninteractive
    apt-get "$@" update
    apt-get "$@" install -y --no-install-recommends puredata-core >/dev/null
    # every path outside the package managers own bookkeeping, with its checksum
    state() {
      find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /var/cache -o -path /var/log \
        -o -path /var/lib/dpkg -o -path /var/lib/apt \) -prune -o -print | sort |
        while read -r f; do if [ -f "$f" ] && [ ! -L "$f" ]; then echo "$f $(md5sum <"$f" | cut -c1-32)"; else echo "$f"; fi; done
    }
    state >/tmp/before
    apt-get "$@" install -y /build/previous.deb 2>&1 | grep -v "^debconf: delaying" || true
    dpkg-query -W -f="installed \${Package} \${Version}\n" pd-rondel
    apt-get "$@" install -y /build/current.deb 2>&1 | grep -v "^debconf: delaying" || true
    dpkg-query -W -f="upgraded to \${Package} \${Version}\n" pd-rondel
    dpkg -L pd-rondel | grep -q "/usr/lib/pd/extra/rondel~/rondel~\." || { echo "FAIL: no plug-in installed"; exit 1; }
    apt-get "$@" remove -y pd-rondel >/dev/null
    [ ! -e /usr/lib/pd/extra/rondel~ ] || { echo "FAIL: left after remove:"; find /usr/lib/pd/extra/rondel~; exit 1; }
    echo removed
    # (with no conffiles, remove leaves dpkg nothing to purge: it says so and goes on)
    dpkg --purge pd-rondel
    ! dpkg-query -W pd-rondel 2>/dev/null | grep -q . || { echo "FAIL: dpkg still knows pd-rondel"; exit 1; }
    echo purged
    state >/tmp/after
    if ! diff /tmp/before /tmp/after; then echo "FAIL: the system differs after purge (above: < before, > after)"; exit 1; fi
    echo "ok: install, upgrade, remove and purge leave nothing behind"' sh "${apt_quiet[@]}" >"$dest/lifecycle.log" 2>&1 ||
    { cat "$dest/lifecycle.log"; exit 1; }
  drop_root "$root"
  trap - EXIT
  cat "$dest/lifecycle.log"
}

case ${1:-} in
  source) make_source ;;
  build) build "$2" ;;
  lintian) lintian_check "$2" ;;
  autopkgtest) autopkgtest_run "$2" "${3:-bookworm}" ;;
  lifecycle) lifecycle "$2" ;;
  *) sed -n 's/^# Usage: //p' "$0" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# The fresh-machine check: README's two commands, `make` and `make test`, run as root on a bare
# Debian 12 machine, where only scripts/deps.sh can have installed what they need. It makes a
# bare root with debootstrap (minbase, with git, make and ca-certificates, as a user's minimal
# machine has them), gives it this machine's apt sources, clones the committed HEAD into it and
# runs the two commands there with a clean environment (no locale, nothing of this shell). Then it
# compares the dist/ built there with this checkout's dist/, where that was built from the same
# commit: byte for byte, naming the files and the package versions that differ.
#
# usage: scripts/fresh-machine.sh   (as root; needs the network to the package sources)
#   Exit status 0 when both commands pass and dist/ is the same (or there was none to compare).
#   ZEL_FRESH_CACHE  the bare root's tarball and the packages the root downloaded, kept so that
#                    later runs start in seconds (default /var/cache/zel-fresh-machine)
#   ZEL_FRESH_WORK   where the root is made, about 4 GB, deleted on every way out (default /var/tmp)
# The logs of each step, and the package lists of both machines, are kept in build/fresh-machine/.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
suite=bookworm
include=git,make,ca-certificates
cache=${ZEL_FRESH_CACHE:-/var/cache/zel-fresh-machine}
work=${ZEL_FRESH_WORK:-/var/tmp}
logs=$repo/build/fresh-machine
# A cached bare root older than this is made again, so that it stays a machine installed lately.
max_age_days=30

say() { printf 'fresh-machine: %s\n' "$*"; }
die() {
  printf 'fresh-machine: %s\n' "$*" >&2
  exit 1
}
took() {
  local s=$(($(date +%s) - $1))
  if [ "$s" -ge 60 ]; then printf '%d min %02d s' $((s / 60)) $((s % 60)); else printf '%d s' "$s"; fi
}

# The step running now, and the root; whatever way the script ends, the step is stopped and the
# root deleted. The mounts live only in the step's own mount namespace, so they are gone with it
# and the root's deletion from here cannot reach into /dev. A root left by a run that was killed
# outright (SIGKILL gives no chance to clean up) is deleted by the next run.
current='' root=''
cleanup() {
  if [ -n "$current" ]; then
    # The whole step at once: in a step in the root, that is unshare, which takes only this
    # signal, and on its death the kernel ends every process of the root's process namespace.
    kill -KILL -- "-$current" 2>/dev/null || true
    wait "$current" 2>/dev/null || true
  fi
  if [ -n "$root" ] && [ -d "$root" ]; then
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# step NAME LOG COMMAND...: runs COMMAND with its output in LOG, says how long it took and, when
# it fails, shows the end of LOG. Its status is COMMAND's. Each step is a process group of its
# own (job control on), so that stopping it stops all it started.
set -m
step() {
  local name=$1 log=$2 start status=0
  shift 2
  start=$(date +%s)
  "$@" >"$log" 2>&1 </dev/null &
  current=$!
  wait "$current" || status=$?
  current=''
  if [ "$status" -eq 0 ]; then
    say "$name: done in $(took "$start")"
  else
    say "$name: FAILED with status $status after $(took "$start"); the end of its log, $log:"
    tail -n 40 "$log" | sed 's/^/  | /'
  fi
  return "$status"
}

# in_root COMMAND: runs COMMAND as root's login shell in the root, with a clean environment, in
# mount and process namespaces of its own: /dev, /dev/shm, /proc and a /tmp (tmpfs) are mounted
# there alone, and when the step ends or is stopped (or this script dies) every process in it
# ends and the mounts go with them. The packages the root downloads are kept in the cache (apt
# checks each against the signed package lists, so a kept one is as good as a new download).
in_root() {
  exec setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child \
    bash -c '
      set -e
      root=$1 archives=$2
      mount --rbind /dev "$root/dev"
      mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
      mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
      mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$root/tmp"
      mount --bind "$archives" "$root/var/cache/apt/archives"
      exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -lc "$3"
    ' in_root "$root" "$cache/archives" "$1"
}

# The first Debian URI of the suite in this machine's apt sources (deb822 or one-line), for
# debootstrap; the root then gets all of the sources themselves.
debian_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n" }
      {
        types = uris = suites = enabled = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = " " substr($i, 7) " "
          else if ($i ~ /^URIs:/) uris = substr($i, 6)
          else if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
          else if ($i ~ /^Enabled:/) enabled = substr($i, 9)
        }
        gsub(/[ \t]+/, " ", types); gsub(/[ \t]+/, " ", suites)
        if (types ~ / deb / && suites ~ (" " suite " ") && enabled !~ /no/) {
          n = split(uris, u, " "); for (k = 1; k <= n; k++) if (u[k] != "") { print u[k]; exit }
        }
      }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+'"$suite"'[[:space:]].*/\2/p' "$f"
  done
}

# Gives the root this machine's apt sources, all of them (updates and security too, so that the
# root's packages are this machine's), and the keys they name. The source entries that deps.sh
# writes for Capstone are left out: deps.sh must make them in the root itself.
copy_apt_sources() {
  local f key
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "${f##*/}" in zel-src.list | zel-src.sources) continue ;; esac
    cp "$f" "$root$f"
  done
  for key in $(sed -n 's/^Signed-By:[[:space:]]*\(\/[^[:space:]]*\)/\1/p; s/.*signed-by=\(\/[^] ]*\).*/\1/p' \
                 "$root"/etc/apt/sources.list "$root"/etc/apt/sources.list.d/* 2>/dev/null | sort -u) \
             /etc/apt/trusted.gpg /etc/apt/trusted.gpg.d/*; do
    [ -f "$key" ] && [ ! -e "$root$key" ] || continue
    mkdir -p "$(dirname "$root$key")"
    cp "$key" "$root$key"
  done
}

[ "$(id -u)" -eq 0 ] || die "run it as root: it makes a Debian root with debootstrap and runs make there in a chroot"
for c in unshare setpriv flock chroot tar git; do
  command -v "$c" >/dev/null || die "$c is missing on this machine (Debian packages util-linux, coreutils, tar, git)"
done
mkdir -p "$cache/archives/partial" "$logs" "$work"
# One run at a time: runs share the cached tarball and packages.
exec 9>"$cache/lock"
if ! flock -n 9; then
  say "another fresh-machine check holds $cache/lock; waiting for it"
  flock 9
fi
for stale in "$work"/zel-fresh-machine.*; do
  [ -d "$stale" ] || continue
  pid=${stale##*/zel-fresh-machine.}
  pid=${pid%%.*}
  kill -0 "$pid" 2>/dev/null || rm -rf --one-file-system "$stale"
done

head=$(git -C "$repo" rev-parse HEAD)
say "checking commit $(git -C "$repo" log -1 --format='%h %s' | cut -c1-80)"
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  say "this checkout has uncommitted changes: they are not part of the check, which builds the committed HEAD"
fi
total=$(date +%s)

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y -qq -o DPkg::Lock::Timeout=600 debootstrap >"$logs/debootstrap-install.log" 2>&1 &&
    ! { apt-get update -qq -o DPkg::Lock::Timeout=600 && apt-get install -y -qq -o DPkg::Lock::Timeout=600 debootstrap; } \
      >>"$logs/debootstrap-install.log" 2>&1; then
    tail -n 20 "$logs/debootstrap-install.log" | sed 's/^/  | /' >&2
    die "cannot install debootstrap, so there is no bare root to check the install steps on: the check FAILED (log: $logs/debootstrap-install.log)"
  fi
  command -v debootstrap >/dev/null || die "debootstrap is installed but not on PATH ($PATH): the check FAILED"
fi
mirror=$(debian_mirror | head -n 1)
[ -n "$mirror" ] || die "no Debian $suite source in /etc/apt/sources.list or /etc/apt/sources.list.d/ to make the root from: the check FAILED"

root=$(mktemp -d "$work/zel-fresh-machine.$$.XXXXXX")
chmod 755 "$root"
key=$(printf '%s\n' "$suite" minbase "$include" "$(dpkg --print-architecture)" "$mirror" | sha256sum | cut -c1-12)
tarball=$cache/$suite-minbase-$key.tar.gz
if [ -s "$tarball" ] && [ -z "$(find "$tarball" -mtime +"$max_age_days")" ]; then
  step "bare root from $tarball" "$logs/bare-root.log" tar -xpzf "$tarball" -C "$root" --numeric-owner ||
    die "cannot unpack the cached bare root $tarball: the check FAILED (delete it to make it again)"
else
  make_bare_root() {
    debootstrap --variant=minbase --include="$include" "$suite" "$root" "$mirror" &&
      tar -czf "$tarball.new" -C "$root" --numeric-owner . &&
      mv "$tarball.new" "$tarball"
  }
  if ! step "bare root made with debootstrap from $mirror" "$logs/bare-root.log" make_bare_root; then
    rm -f "$tarball.new"
    die "cannot make a bare Debian $suite root (no network to $mirror?): the check FAILED"
  fi
fi
copy_apt_sources
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
step "clone of $(git -C "$repo" rev-parse --short HEAD) into the root" "$logs/clone.log" \
  sh -c 'git clone -q --no-checkout "$1" "$2" && git -C "$2" checkout -q --detach "$3"' clone \
  "$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir)" "$root/root/zel" "$head" ||
  die "cannot clone this checkout into the root: the check FAILED"

status=0
if step "make" "$logs/make.log" in_root 'cd /root/zel && make'; then
  step "make test" "$logs/make-test.log" in_root 'cd /root/zel && make test' || status=1
else
  status=1
  say "make test: not run, as make failed"
fi
# The packages no longer in the package lists go from the cache.
(in_root 'apt-get -qq autoclean') >/dev/null 2>&1 || true

# dist/ here and there: the same commit must give the same bytes on both machines.
compare_dist() {
  local here=$repo/dist there=$root/root/zel/dist version_here version_there f
  local -a differ=() only_here=() only_there=()
  if [ ! -f "$here/gaugehost.exe" ]; then
    say "dist/: not compared, this checkout has none (make builds it)"
    return 0
  fi
  # The version gaugehost.exe was built as, with the commit git described at the build.
  version_of() { grep -aoE '[0-9]+\.[0-9]+\.[0-9]+ \([^)]*\)' "$1" | head -n 1 || true; }
  version_here=$(version_of "$here/gaugehost.exe")
  version_there=$(version_of "$there/gaugehost.exe")
  if [ "$version_here" != "$version_there" ]; then
    say "dist/: not compared, this checkout's is gaugehost ${version_here:-of an unknown version}, the root's $version_there (make builds it from the commit as it stands)"
    return 0
  fi
  while IFS= read -r f; do
    if [ ! -e "$there/$f" ]; then only_here+=("$f"); elif ! cmp -s "$here/$f" "$there/$f"; then differ+=("$f"); fi
  done < <(cd "$here" && find . -type f | sed 's|^\./||' | sort)
  while IFS= read -r f; do
    [ -e "$here/$f" ] || only_there+=("$f")
  done < <(cd "$there" && find . -type f | sed 's|^\./||' | sort)
  # A file on one side only is one the other build did not make (`make test` renders no
  # previews) or one an earlier build left: not a difference of the bytes a build makes.
  by_folder() { printf '%s\n' "$@" | awk -F / '{ n[NF > 1 ? $1 "/" : $0]++ } END { for (d in n) printf " %s (%d)", d, n[d] }'; }
  [ ${#only_there[@]} -eq 0 ] || say "dist/: not built here, so not compared:$(by_folder "${only_there[@]}")"
  [ ${#only_here[@]} -eq 0 ] || say "dist/: only here (left by an earlier build?), not compared:$(by_folder "${only_here[@]}")"
  if [ ${#differ[@]} -eq 0 ]; then
    say "dist/: byte for byte the same as this checkout's, $(($(cd "$there" && find . -type f | wc -l) - ${#only_there[@]})) files (gaugehost $version_here)"
    return 0
  fi
  say "dist/: NOT the same as this checkout's, from the same commit (gaugehost $version_here):"
  for f in "${differ[@]}"; do say "  differs: $f"; done
  local query='${db:Status-Abbrev} ${binary:Package} ${Version}\n'
  dpkg-query -W -f="$query" | awk '$1 == "ii" { print $2 "\t" $3 }' | sort >"$logs/packages-here.txt"
  chroot "$root" dpkg-query -W -f="$query" | awk '$1 == "ii" { print $2 "\t" $3 }' | sort >"$logs/packages-root.txt"
  say "  packages of other versions on the two machines (all of them: $logs/packages-{here,root}.txt):"
  join -t "$(printf '\t')" "$logs/packages-here.txt" "$logs/packages-root.txt" |
    awk -F '\t' '$2 != $3 { printf "fresh-machine:   %s: %s here, %s in the bare root\n", $1, $2, $3; n++ }
                 END { if (!n) print "fresh-machine:   none" }'
  join -t "$(printf '\t')" -v 2 "$logs/packages-here.txt" "$logs/packages-root.txt" |
    awk -F '\t' '{ printf "fresh-machine:   %s %s: in the bare root only\n", $1, $2 }'
  return 1
}
if [ -f "$root/root/zel/dist/gaugehost.exe" ]; then
  compare_dist || status=1
fi

if [ "$status" -eq 0 ]; then
  say "passed in $(took "$total"): make and make test on a bare Debian 12 root"
else
  say "FAILED after $(took "$total") (logs in $logs)"
fi
exit "$status"

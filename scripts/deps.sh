#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, and only those that are missing.
# Safe to run again: it does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake make ninja-build
  g++ pkg-config
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386
  googletest libgtest-dev libgmock-dev
  libstb-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation  # -extra: the click map labels' condensed bold face
  xvfb xdotool x11-apps netpbm  # the live window's tests: a virtual display, clicks and keys, screenshots
  python3 python3-jsonschema  # the command-line tests read the JSON reports and validate the SARIF one
)

missing=()
need_i386=0
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
    case "$p" in *:i386) need_i386=1 ;; esac
  fi
done

# Capstone's source, from Debian's source package: gaugehost disassembles module code with it,
# and Debian ships no MinGW build. cmake/Capstone.cmake builds it from this cache.
root=$(cd "$(dirname "$0")/.." && pwd)
capstone_dir="$root/third_party/capstone"
capstone_tarball="$capstone_dir/capstone_4.0.2.orig.tar.gz"
need_capstone=0
[ -f "$capstone_tarball" ] || need_capstone=1

[ ${#missing[@]} -eq 0 ] && [ "$need_capstone" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  [ ${#missing[@]} -gt 0 ] && echo "deps: missing Debian packages: ${missing[*]}" >&2
  [ "$need_capstone" -eq 1 ] && echo "deps: missing Capstone's source in $capstone_dir" >&2
  echo "deps: run 'make' as root once, or install them with apt-get" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$need_i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$need_capstone" -eq 1 ]; then
  # Source entries beside the binary entries the machine already uses: the same URIs, suites
  # and components, so that apt fetches the source from wherever the machine's packages come from.
  list=/etc/apt/sources.list.d/zel-src.list deb822=/etc/apt/sources.list.d/zel-src.sources
  # A machine may have only one of the two kinds of file (a Debian 12 image often has no
  # sources.list at all), so each file is read only where it exists.
  if [ ! -s "$list" ] && [ ! -s "$deb822" ]; then
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && [ "$f" != "$list" ] || continue
      sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
    done > "$list"
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$deb822" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done > "$deb822"
    [ -s "$list" ] || rm -f "$list"
    [ -s "$deb822" ] || rm -f "$deb822"
  fi
  apt-get update -qq
  mkdir -p "$capstone_dir"
  # apt verifies the files against the signed source index.
  (cd "$capstone_dir" && apt-get source -o APT::Sandbox::User=root --download-only -qq capstone)
  if [ ! -f "$capstone_tarball" ]; then
    echo "deps: apt-get source capstone did not bring capstone_4.0.2.orig.tar.gz" >&2
    exit 1
  fi
fi

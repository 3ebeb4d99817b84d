#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, and only those that are missing.
# Safe to run again: it does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake make ninja-build
  g++ pkg-config
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386
  googletest libgtest-dev
  libstb-dev
  fonts-dejavu-core fonts-liberation
)

missing=()
need_i386=0
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
    case "$p" in *:i386) need_i386=1 ;; esac
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "deps: missing Debian packages: ${missing[*]}" >&2
  echo "deps: run 'make' as root once, or install them with apt-get" >&2
  exit 1
fi

if [ "$need_i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"

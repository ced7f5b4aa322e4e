#!/usr/bin/env bash
# Installs every Debian package the build and the tests need.
set -euo pipefail
PACKAGES=(build-essential cmake pkg-config libgtest-dev libgmock-dev
  libsdl2-dev libpng-dev libcdio-dev libiso9660-dev libjpeg62-turbo-dev
  libjpeg-turbo-progs xorriso unifont tar xz-utils)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

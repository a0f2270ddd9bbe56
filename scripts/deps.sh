#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# they are missing. Uses sudo when not run as root.
set -euo pipefail
packages=(g++ make cmake pkg-config libncurses-dev libvterm-dev libgtest-dev libgmock-dev
          clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"

#!/usr/bin/env bash
# Installs what Morvane needs on Debian 12: the compiler, CMake, JUCE 7 and the test libraries.
set -euo pipefail
sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
packages=(build-essential cmake ninja-build pkg-config juce-modules-source juce-tools
          libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool openbox
          fonts-inter fonts-jetbrains-mono)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_if_needed apt-get update -qq
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the packages the build needs. As root it runs apt-get, with its
# output kept in ${BUILD:-build}/install-deps.log; otherwise it prints the
# exact command and stops.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 git
  qt6-base-dev nlohmann-json3-dev
  perl libperl-dev libsodium-dev locales
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $cmd" >&2
  exit 1
fi

log="${BUILD:-build}/install-deps.log"
mkdir -p "$(dirname "$log")"
echo "Installing: ${missing[*]} (apt output in $log)"
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update -q && $cmd; } >"$log" 2>&1; then
  echo "Installing the packages failed; the last lines of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi

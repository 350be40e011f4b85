#!/usr/bin/env bash
# The main job on a throwaway site.
set -euo pipefail
build=${1:-build}
site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
export TLVD_SITE=$site
echo "site: $site"
for step in "$(dirname "$0")"/demo.d/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step")"
  bash "$step" "$build"
done

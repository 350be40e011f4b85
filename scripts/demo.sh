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
  name=$(basename "$step" .sh)
  echo "== $name"
  # Each step starts from a site of its own.
  mkdir -m 700 "$site/$name"
  TLVD_SITE=$site/$name bash "$step" "$build"
done

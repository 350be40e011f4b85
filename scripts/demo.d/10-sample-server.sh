#!/usr/bin/env bash
# Registers the sample server in the site and calls it late, by member name.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
module=$build/lib/atl_sample_server.so
echo "register the sample server: tlvdregsvr $module"
"$build/bin/tlvdregsvr" "$module"
echo "late-bound calls through the registry:"
"$build/bin/atl_sample_client"
echo "unregister it: tlvdregsvr -u $module"
"$build/bin/tlvdregsvr" -u "$module"

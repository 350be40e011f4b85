#!/usr/bin/env bash
# Registers the integration module and, through it, associates a change
# request with a file version and lists the version's requests.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
module=$build/lib/TLVDInt.so
echo "register the integration module: tlvdregsvr $module"
"$build/bin/tlvdregsvr" "$module"
"$build/bin/tlvdint_demo_client"

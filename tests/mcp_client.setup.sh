#!/usr/bin/env bash
# Installs the pinned MCP client library for the client test in tests/mcp_client into the build
# folder given as $1 (its mcp_client folder), never into the source tree.
# Called by `quendle.sh test` and tests/sanitize.sh with their build folder.
set -euo pipefail
build=${1:?usage: tests/mcp_client.setup.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/mcp_client" && pwd)
if ! command -v npm >/dev/null 2>&1; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends nodejs npm
fi
mkdir -p "$build/mcp_client"
cd "$build/mcp_client"
cp "$here/package.json" "$here/package-lock.json" .
npm ci --no-audit --no-fund --loglevel=error

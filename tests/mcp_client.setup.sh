#!/usr/bin/env bash
# Installs the pinned MCP client library for the client test in tests/mcp_client.
# Called by `quendle.sh test` with the build folder as $1 (not needed here).
set -euo pipefail
cd "$(dirname "$0")/mcp_client"
if ! command -v npm >/dev/null 2>&1; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends nodejs npm
fi
npm ci --no-audit --no-fund --loglevel=error

#!/usr/bin/env bash
# Runs client.test.mjs beside the MCP client library that mcp_client.setup.sh installed into the
# build folder ($1, its mcp_client folder). Without that library (or without node) the test is
# skipped with a message: exit status 77, which ctest counts as skipped.
#   tests/mcp_client/run.sh BUILD_DIR/mcp_client
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: node is not installed; tests/mcp_client.setup.sh BUILD_DIR installs it and the client library"
  exit 77
fi
if [ ! -f "$dir/node_modules/@modelcontextprotocol/sdk/package.json" ]; then
  echo "SKIP: the MCP client library is not installed in $dir; run tests/mcp_client.setup.sh BUILD_DIR"
  exit 77
fi
# Node finds the library from the test file's own folder, so the test runs from a copy there.
cp "$here/client.test.mjs" "$dir/client.test.mjs" || exit 1
cd "$dir" && exec node --test client.test.mjs

# The agent side of quendle: its version for the MCP server, the real MCP client test and the
# MCP benchmark's server binary.

target_compile_definitions(quendlecore PRIVATE QUENDLE_VERSION="${PROJECT_VERSION}")

if(TARGET bench_mcp)
  target_compile_definitions(bench_mcp PRIVATE QUENDLE_BINARY="$<TARGET_FILE:quendle>")
  add_dependencies(bench_mcp quendle)
endif()

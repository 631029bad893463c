# The agent side of quendle: the version its MCP server must name, the real MCP client test and
# the MCP benchmark's server binary.
if(TARGET test_agent)
  target_compile_definitions(test_agent PRIVATE QUENDLE_PROJECT_VERSION="${PROJECT_VERSION}")
endif()

if(TARGET bench_mcp)
  target_compile_definitions(bench_mcp PRIVATE QUENDLE_BINARY="$<TARGET_FILE:quendle>")
  add_dependencies(bench_mcp quendle)
endif()

# The MCP conversation driven by the reference client library, which mcp_client.setup.sh installs
# into the build folder; skipped with a message while it is not there.
add_test(NAME mcp_client
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/mcp_client/run.sh ${CMAKE_BINARY_DIR}/mcp_client)
set_tests_properties(mcp_client PROPERTIES ENVIRONMENT "QUENDLE_BINARY=$<TARGET_FILE:quendle>" TIMEOUT 180
                                           SKIP_RETURN_CODE 77)

# The MCPServer::handle fuzzer (libFuzzer, clang only), off by default. tests/fuzz.sh configures a
# separate clang build with -DQUENDLE_FUZZ=ON, builds the target and runs it for a bounded time;
# in such a build `ctest -R fuzz_mcp_handle` runs it too.
if(QUENDLE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUENDLE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  set(QUENDLE_FUZZ_SECONDS 60 CACHE STRING "How long the fuzz test runs")
  # Its own instrumented copy of the framework and the app code, so the ordinary targets stay as they are.
  set(fuzz_sources ${CMAKE_SOURCE_DIR}/tests/fuzz_mcp_handle.cpp)
  foreach(library corvane quendlecore)
    get_target_property(dir ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(TRANSFORM sources PREPEND ${dir}/)
    list(APPEND fuzz_sources ${sources})
  endforeach()
  add_executable(fuzz_mcp_handle ${fuzz_sources})
  target_include_directories(fuzz_mcp_handle PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(fuzz_mcp_handle PRIVATE QUENDLE_VERSION="${PROJECT_VERSION}")
  target_link_libraries(fuzz_mcp_handle PRIVATE nlohmann_json::nlohmann_json Threads::Threads PkgConfig::UTF8PROC)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(fuzz_mcp_handle PRIVATE ${fuzz_flags})
  target_link_options(fuzz_mcp_handle PRIVATE ${fuzz_flags})

  add_test(NAME fuzz_mcp_handle
           COMMAND ${CMAKE_COMMAND} -E env UBSAN_OPTIONS=halt_on_error=1
                   $<TARGET_FILE:fuzz_mcp_handle> --demo
                   -max_total_time=${QUENDLE_FUZZ_SECONDS} -max_len=16384 -timeout=20 -rss_limit_mb=4096
                   -dict=${CMAKE_SOURCE_DIR}/tests/fuzz_mcp.dict
                   -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-
                   ${CMAKE_BINARY_DIR}/fuzz-corpus ${CMAKE_SOURCE_DIR}/tests/fixtures/mcp_seeds)
  # A short run must leave nothing in the temporary folder.
  add_test(NAME fuzz_mcp_handle_leaves_nothing
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz_leaves_nothing.sh $<TARGET_FILE:fuzz_mcp_handle>)
  set_tests_properties(fuzz_mcp_handle_leaves_nothing PROPERTIES LABELS fuzz TIMEOUT 120)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-corpus)
  set_tests_properties(fuzz_mcp_handle PROPERTIES TIMEOUT 0 LABELS fuzz)
endif()

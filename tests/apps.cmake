# The desktop program the live application tests install into a scratch folder.
add_executable(apps_busy_helper ${CMAKE_SOURCE_DIR}/tests/apps/helper/busy.cpp)
target_link_libraries(apps_busy_helper PRIVATE Threads::Threads)
if(TARGET test_apps)
  add_dependencies(test_apps apps_busy_helper)
  target_compile_definitions(test_apps PRIVATE QUENDLE_BUSY_HELPER="$<TARGET_FILE:apps_busy_helper>")
  # The quit fix runs as the app runs it; the fix executors are plain C++.
  target_sources(test_apps PRIVATE ${CMAKE_SOURCE_DIR}/Quendle/app/Actions.cpp)
endif()

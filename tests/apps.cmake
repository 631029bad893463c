# The desktop program the live application tests install into a scratch folder.
add_executable(apps_busy_helper ${CMAKE_SOURCE_DIR}/tests/apps/helper/busy.cpp)
target_link_libraries(apps_busy_helper PRIVATE Threads::Threads)
if(TARGET test_apps)
  add_dependencies(test_apps apps_busy_helper)
  target_compile_definitions(test_apps PRIVATE QUENDLE_BUSY_HELPER="$<TARGET_FILE:apps_busy_helper>")
endif()

# Quitting a real app through the action test: it keeps most processors busy and reads the
# rules' verdict, so it runs by itself rather than beside other tests.
if(TARGET test_apps)
  add_test(NAME apps_act_quit
           COMMAND test_apps --gtest_also_run_disabled_tests --gtest_filter=ActQuit.DISABLED_*)
  set_tests_properties(apps_act_quit PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
endif()

# The live app tests start real desktop programs and read this machine's measurement: `quendle
# why` must name the busy app as the culprit, which a parallel test keeping processors or memory
# busier takes from it, and they choose process ids, which another test starting processes at
# the same moment takes. They run by themselves.
if(TARGET test_apps)
  add_test(NAME apps_live_app
           COMMAND test_apps --gtest_also_run_disabled_tests --gtest_filter=LiveApp.DISABLED_*)
  set_tests_properties(apps_live_app PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
endif()

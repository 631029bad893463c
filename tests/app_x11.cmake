# The app on a real X server: the fix-request dialog driven with xdotool (see app_x11.sh).
# X server tests share one lock so that parallel xvfb-run calls never race for a display.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME app_x11
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   bash ${CMAKE_SOURCE_DIR}/tests/app_x11.sh $<TARGET_FILE:quendle>)
  set_tests_properties(app_x11 PROPERTIES TIMEOUT 300 RESOURCE_LOCK xserver)
endif()

# The script tests/NAME.sh against the app beside a desktop app of its own, alone on the machine
# (their app's answers and refreshes are timed); the arguments after NAME follow the app's path.
# A script that misses what it needs (the icon theme, perl) skips with 77.
function(add_desktop_app_x11_test name)
  add_test(NAME ${name}
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   bash ${CMAKE_SOURCE_DIR}/tests/${name}.sh $<TARGET_FILE:quendle> ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 RESOURCE_LOCK xserver SKIP_RETURN_CODE 77
                                          RUN_SERIAL TRUE)
endfunction()

# A desktop app whose theme icon is a named pipe: the app still answers (see icons_x11.sh).
if(XVFB_RUN)
  add_desktop_app_x11_test(icons_x11)
endif()

# A desktop entry edited in place while the app runs: the next refresh shows its new name (see
# entries_x11.sh).
if(XVFB_RUN)
  add_desktop_app_x11_test(entries_x11)
endif()

# The tray icon in trayer's panels, read back from the screen (see TrayX11Test.cpp).
if(TARGET test_app AND XVFB_RUN)
  pkg_check_modules(TEST_XCB REQUIRED IMPORTED_TARGET xcb)
  target_link_libraries(test_app PRIVATE PkgConfig::TEST_XCB)
  add_test(NAME app_tray_x11 COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
           env QT_QPA_PLATFORM=xcb $<TARGET_FILE:test_app> --gtest_filter=TrayX11.*)
  set_tests_properties(app_tray_x11 PROPERTIES TIMEOUT 120 RESOURCE_LOCK xserver
    ENVIRONMENT "QUENDLE_RENDER_DIR=${CMAKE_BINARY_DIR}/renders/tray")
endif()

# A desktop app whose theme icon is a heavy SVG: the app answers on its socket throughout (see
# heavy_icon_x11.sh, which pings it with socket_ping). Within 100 ms; a sanitized build, several
# times slower at everything, within 1 s (a decode on the main thread would take many seconds).
# It runs alone: its answers are timed, and beside the other tests, with every core busy, the
# popover's first build on the click took over 100 ms of the main thread's time.
add_executable(socket_ping ${CMAKE_SOURCE_DIR}/tests/app/helper/socket_ping.cpp)
if(QUENDLE_SANITIZE)
  set(HEAVY_ICON_PING_LIMIT 1000)
else()
  set(HEAVY_ICON_PING_LIMIT 100)
endif()
if(XVFB_RUN)
  add_desktop_app_x11_test(heavy_icon_x11 $<TARGET_FILE:socket_ping> ${HEAVY_ICON_PING_LIMIT})
endif()

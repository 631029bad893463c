# Quendle under a window manager on a real X server (see desktop_x11.sh).
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME desktop_x11
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   bash ${CMAKE_SOURCE_DIR}/tests/desktop_x11.sh $<TARGET_FILE:quendle>)
  set_tests_properties(desktop_x11 PROPERTIES TIMEOUT 300 RESOURCE_LOCK xserver)
endif()

# Quendle under a window manager on a real X server (see desktop_x11.sh).
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME desktop_x11
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   bash ${CMAKE_SOURCE_DIR}/tests/desktop_x11.sh $<TARGET_FILE:quendle>)
  set_tests_properties(desktop_x11 PROPERTIES TIMEOUT 300 RESOURCE_LOCK xserver)
endif()

# The popover on a small screen and at a large scale factor, from a tray at the top and without a
# tray (see screens_x11.sh).
if(XVFB_RUN)
  add_test(NAME screens_x11_small
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x600x24"
                   bash ${CMAKE_SOURCE_DIR}/tests/screens_x11.sh $<TARGET_FILE:quendle>)
  add_test(NAME screens_x11_scaled
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
                   env QT_SCALE_FACTOR=1.5 bash ${CMAKE_SOURCE_DIR}/tests/screens_x11.sh $<TARGET_FILE:quendle>)
  set_tests_properties(screens_x11_small screens_x11_scaled PROPERTIES TIMEOUT 300 RESOURCE_LOCK xserver)
endif()

# The developer modes' slow refresh timing (about a minute: label "slow", so `ctest -LE slow`
# skips it) and the glass shot on a real X server.
if(TARGET test_dev)
  add_test(NAME dev_time_refresh
           COMMAND test_dev --gtest_also_run_disabled_tests --gtest_filter=Binary.DISABLED_TimeRefreshPrintsSixLines)
  set_tests_properties(dev_time_refresh PROPERTIES LABELS slow TIMEOUT 200)
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME dev_glass_shot_x11
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     $<TARGET_FILE:test_dev> --gtest_filter=Binary.GlassShotOnTheDisplay)
    set_tests_properties(dev_glass_shot_x11 PROPERTIES TIMEOUT 120 RESOURCE_LOCK xserver)
    # The tall glass shot on a screen lower than the popover.
    add_test(NAME dev_glass_shot_x11_low_screen
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
                     $<TARGET_FILE:test_dev> --gtest_filter=Binary.GlassShotFullBelowTheScreenEdge)
    set_tests_properties(dev_glass_shot_x11_low_screen PROPERTIES TIMEOUT 120 RESOURCE_LOCK xserver)
  endif()
endif()

# The view tests use Qt Test's event helpers; the renders run the same executable at a device pixel
# ratio of 2; the window tests run under a real X server.
if(TARGET test_views)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(test_views PRIVATE Qt6::Test)
  target_compile_definitions(test_views PRIVATE QUENDLE_PROJECT_VERSION="${PROJECT_VERSION}")
  add_test(NAME views_renders COMMAND test_views --gtest_filter=PopoverRender.*)
  set_tests_properties(views_renders PROPERTIES
    ENVIRONMENT "QT_SCALE_FACTOR=2;QUENDLE_RENDER_DIR=${CMAKE_BINARY_DIR}/renders" TIMEOUT 120)
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME views_x11 COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
             env QT_QPA_PLATFORM=xcb $<TARGET_FILE:test_views> --gtest_filter=PopoverX11.*)
    set_tests_properties(views_x11 PROPERTIES TIMEOUT 120 RESOURCE_LOCK xserver)
  endif()
endif()
# The controls driven through the X server's pointer and keyboard, the clipboard read by xclip.
if(TARGET test_views AND XVFB_RUN)
  add_test(NAME views_controls_x11 COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
           env QT_QPA_PLATFORM=xcb $<TARGET_FILE:test_views> --gtest_filter=ControlsX11.*)
  set_tests_properties(views_controls_x11 PROPERTIES TIMEOUT 180 RESOURCE_LOCK xserver
    ENVIRONMENT "QUENDLE_RENDER_DIR=${CMAKE_BINARY_DIR}/renders/controls")
endif()

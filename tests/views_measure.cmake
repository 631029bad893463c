# The measurement views rendered to PNG at a device pixel ratio of 2, and the sheet of every glyph.
if(TARGET test_views)
  add_test(NAME views_measure_renders COMMAND test_views --gtest_filter=MeasureViews.Render*:Glyphs.EveryEntry*)
  set_tests_properties(views_measure_renders PROPERTIES
    ENVIRONMENT "QT_SCALE_FACTOR=2;QUENDLE_RENDER_DIR=${CMAKE_BINARY_DIR}/renders/measure" TIMEOUT 120)
endif()

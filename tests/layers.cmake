# The layers' include directions, the agents' side without Qt, and the libraries a plain start of
# the app loads (see layers.sh); on a virtual X server when there is one, so the app really runs.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME layers COMMAND ${XVFB_RUN} -a bash ${CMAKE_SOURCE_DIR}/tests/layers.sh ${CMAKE_SOURCE_DIR}
                               $<TARGET_FILE:quendle>)
  set_tests_properties(layers PROPERTIES TIMEOUT 60 RESOURCE_LOCK xserver)
else()
  add_test(NAME layers COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:quendle>)
  set_tests_properties(layers PROPERTIES TIMEOUT 60)
endif()

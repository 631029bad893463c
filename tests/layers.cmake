# The layers' include directions and the agents' side without Qt (see layers.sh).
add_test(NAME layers COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:quendle>)
set_tests_properties(layers PROPERTIES TIMEOUT 60)

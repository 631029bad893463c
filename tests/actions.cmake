# The fix executors are plain C++: their tests build them from source beside quendlecore, so they
# need no Qt.
if(TARGET test_actions)
  target_sources(test_actions PRIVATE ${CMAKE_SOURCE_DIR}/Quendle/app/Actions.cpp)
endif()

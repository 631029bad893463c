# The process-tree helper the sampler's tests copy under agent names.
add_executable(sampler_tree_helper ${CMAKE_SOURCE_DIR}/tests/sampler/helper/tree.cpp)
if(TARGET test_sampler)
  add_dependencies(test_sampler sampler_tree_helper)
  target_compile_definitions(test_sampler PRIVATE QUENDLE_TREE_HELPER="$<TARGET_FILE:sampler_tree_helper>")
endif()

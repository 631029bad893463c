# The process-tree helper the sampler's tests copy under agent names.
add_executable(sampler_tree_helper ${CMAKE_SOURCE_DIR}/tests/sampler/helper/tree.cpp)
if(TARGET test_sampler)
  add_dependencies(test_sampler sampler_tree_helper)
  target_compile_definitions(test_sampler PRIVATE QUENDLE_TREE_HELPER="$<TARGET_FILE:sampler_tree_helper>")
endif()

# Processes that hold private, forked or shared memory for the sampler's tests and benchmarks.
add_executable(sampler_memory_helper ${CMAKE_SOURCE_DIR}/tests/sampler/helper/memory.cpp)
foreach(user test_sampler bench_sampler bench_app_refresh_forked)
  if(TARGET ${user})
    add_dependencies(${user} sampler_memory_helper)
    target_compile_definitions(${user} PRIVATE QUENDLE_MEMORY_HELPER="$<TARGET_FILE:sampler_memory_helper>")
    target_include_directories(${user} PRIVATE ${CMAKE_SOURCE_DIR}/tests/sampler/helper)
  endif()
endforeach()

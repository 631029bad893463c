# The app's benchmarks start the built executable.
foreach(b bench_idle bench_startup)
  if(TARGET ${b})
    target_compile_definitions(${b} PRIVATE QUENDLE_BINARY="$<TARGET_FILE:quendle>")
    add_dependencies(${b} quendle)
  endif()
endforeach()

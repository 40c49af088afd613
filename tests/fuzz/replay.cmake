# Corpus replay with the normal compiler: one program per fuzz target (each
# defines the same entry point), run by CTest over tests/fuzz/corpus/<target>/.
file(GLOB fuzz_replay_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
foreach(source ${fuzz_replay_sources})
  get_filename_component(name ${source} NAME_WE)
  add_executable(replay_${name} ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_include_directories(replay_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(replay_${name} PRIVATE tobrix_table tobrix_unzip)
  add_test(NAME fuzz_replay.${name}
           COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300)
endforeach()

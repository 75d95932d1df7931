# libFuzzer targets and their bounded runs, for a tree configured with
# -DMERIDOCK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MERIDOCK_FUZZ needs clang++ (libFuzzer)")
endif()

set(FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs inside the tests")
set(FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
add_custom_target(fuzzers)

foreach(target settings cmdline input type_ahead)
  add_executable(fuzz_${target} ${FUZZ_DIR}/${target}_fuzz.cpp)
  target_link_libraries(fuzz_${target} PRIVATE panel)
  meridock_warnings(fuzz_${target})
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers fuzz_${target})
  # New inputs go to the build tree's corpus, listed first; the committed
  # seeds are only read.
  add_test(NAME fuzz.${target}
           COMMAND sh ${FUZZ_DIR}/run_fuzzer.sh $<TARGET_FILE:fuzz_${target}>
                   ${CMAKE_BINARY_DIR}/fuzz-work/${target} ${FUZZ_DIR}/corpus/${target}
                   ${FUZZ_SECONDS})
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 300 LABELS fuzz)
endforeach()

# Every input the command-line fuzzer has kept, and every seed, through a real
# /bin/sh, after the fuzz run has added its finds.
add_test(NAME fuzz.cmdline.shell_replay
         COMMAND sh ${FUZZ_DIR}/run_fuzzer.sh $<TARGET_FILE:fuzz_cmdline>
                 ${CMAKE_BINARY_DIR}/fuzz-work/cmdline ${FUZZ_DIR}/corpus/cmdline replay)
set_tests_properties(fuzz.cmdline.shell_replay PROPERTIES
                     DEPENDS fuzz.cmdline TIMEOUT 300 LABELS fuzz
                     ENVIRONMENT MERIDOCK_FUZZ_SH=1)

# Run by CTest before it runs anything (a TEST_INCLUDE_FILES entry of tests/CMakeLists.txt,
# written for each test program by velmora_test_suites): one CTest test per GoogleTest suite of
# the program, `<program> --gtest_filter=<Suite>.*`. The list of suites is read from the
# program's --gtest_list_tests and kept beside it until the program is built again.
#
# Given: TEST_PROGRAM (the program's path), SUITE_LIST (the file the list is kept in, written
# again when the program or SUITE_INCLUDE, the file that gives these values, is newer),
# TEST_PROPERTIES (name/value pairs set on every suite), SUITE_COSTS (`Suite:cost` entries: the
# COST of a suite that takes long, so a tree without timings starts it early).
if(NOT EXISTS "${TEST_PROGRAM}")
  # Not built: a test that fails and says so, as gtest_discover_tests does.
  get_filename_component(program_name "${TEST_PROGRAM}" NAME)
  add_test("${program_name}_NOT_BUILT" "${program_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${SUITE_LIST}" OR "${TEST_PROGRAM}" IS_NEWER_THAN "${SUITE_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${SUITE_LIST}" OR "${SUITE_INCLUDE}" IS_NEWER_THAN "${SUITE_LIST}")
  execute_process(COMMAND "${TEST_PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listed ERROR_VARIABLE listed_errors RESULT_VARIABLE listed_status TIMEOUT 60)
  if(NOT listed_status EQUAL 0)
    message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed (${listed_status}):\n${listed}\n${listed_errors}")
  endif()
  string(REPLACE ";" "\\;" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  set(content "")
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot at the start of the line (typed and parameterised
    # suites add a comment); its tests follow, indented.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND content "add_test([==[${suite}]==] [==[${TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES ${TEST_PROPERTIES})\n")
      foreach(entry IN LISTS SUITE_COSTS)
        if(entry MATCHES "^${suite}:([0-9]+)$")
          string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES COST ${CMAKE_MATCH_1})\n")
        endif()
      endforeach()
    endif()
  endforeach()
  file(WRITE "${SUITE_LIST}" "${content}")
endif()
include("${SUITE_LIST}")

# Run at build time: asks a test program for its tests and writes one ctest
# test per suite into OUT_FILE. Inputs: TEST_EXE, TEST_PREFIX, PROPS_FILE, OUT_FILE.
execute_process(COMMAND "${TEST_EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc
                TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${rc})")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  [^ ]")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

string(REGEX REPLACE "^test_" "" short "${TEST_PREFIX}")
set(out "include([==[${PROPS_FILE}]==])\n")
foreach(suite IN LISTS suites)
  set(name "${short}/${suite}")
  # A suite gets the two minutes a single test had, and a minute per test more.
  math(EXPR timeout "120 + 60 * ${count_${suite}}")
  string(APPEND out
    "add_test([==[${name}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES \${_korvane_props})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout}"
    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
endforeach()
file(WRITE "${OUT_FILE}" "${out}")

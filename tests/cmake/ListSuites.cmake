cmake_minimum_required(VERSION 3.16)
# Run at build time: asks a test program for its tests and writes one ctest
# test per suite into OUT_FILE, or one per test for the suites in SPLIT.
# Inputs: TEST_EXE, TEST_PREFIX, PROPS_FILE, OUT_FILE, SPLIT.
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
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    math(EXPR count_${suite} "${count_${suite}} + 1")
    list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

string(REPLACE "|" ";" SPLIT "${SPLIT}")
string(REGEX REPLACE "^test_" "" short "${TEST_PREFIX}")
set(out "include([==[${PROPS_FILE}]==])\n")
# A split test mostly waits (it polls for a minute): it takes a "poll" slot, so
# the waiting ones run beside the busy ones instead of holding their places.
# They start first, since each is long. scripts/test.sh gives the slot counts;
# a plain ctest run without a resource file ignores them.
function(add_one name filter count resource cost)
  # Two minutes, and a minute for each test.
  math(EXPR timeout "120 + 60 * ${count}")
  string(APPEND out
    "add_test([==[${name}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES \${_korvane_props})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout}"
    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]"
    " RESOURCE_GROUPS ${resource}:1 COST ${cost})\n")
  set(out "${out}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  if(suite IN_LIST SPLIT)
    foreach(test IN LISTS tests_${suite})
      add_one("${short}/${suite}.${test}" "${suite}.${test}" 1 poll 1000)
    endforeach()
  else()
    add_one("${short}/${suite}" "${suite}.*" ${count_${suite}} cpu 0)
  endif()
endforeach()
file(WRITE "${OUT_FILE}" "${out}")

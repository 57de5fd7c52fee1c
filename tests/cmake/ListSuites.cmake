cmake_minimum_required(VERSION 3.16)
# Run at build time: asks a test program for its tests and writes one ctest
# test per suite into OUT_FILE, or one per test for the suites in SPLIT.
# Inputs: TEST_EXE, TEST_PREFIX, PROPS_FILE, OUT_FILE, SPLIT, LABELS_FILE,
# BUILD_ROOT (where the compiler ran: a test's file may be named from there).
set(json_file "${OUT_FILE}.json")
execute_process(COMMAND "${TEST_EXE}" --gtest_list_tests "--gtest_output=json:${json_file}"
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc
                TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${rc})")
endif()

# The source file of each test, from the listing's JSON form: its labels,
# beside those the properties give.
include("${LABELS_FILE}")
include("${PROPS_FILE}")
set(given_labels "")
list(FIND _korvane_props LABELS at)
if(at GREATER -1)
  math(EXPR at "${at} + 1")
  list(GET _korvane_props ${at} given_labels)
endif()
file(READ "${json_file}" json)
string(JSON n_suites LENGTH "${json}" testsuites)
math(EXPR last_suite "${n_suites} - 1")
foreach(i RANGE ${last_suite})
  string(JSON sname GET "${json}" testsuites ${i} name)
  string(JSON n_tests LENGTH "${json}" testsuites ${i} testsuite)
  math(EXPR last_test "${n_tests} - 1")
  foreach(j RANGE ${last_test})
    string(JSON tname GET "${json}" testsuites ${i} testsuite ${j} name)
    string(JSON tfile GET "${json}" testsuites ${i} testsuite ${j} file)
    get_filename_component(tfile "${tfile}" ABSOLUTE BASE_DIR "${BUILD_ROOT}")
    set(labels ${given_labels})
    if(NOT tfile IN_LIST C_ONLY_FILES)
      list(APPEND labels locale)
    endif()
    if(tfile IN_LIST THREAD_FILES)
      list(APPEND labels threads)
    endif()
    set(labels_${sname}.${tname} "${labels}")
    list(APPEND suite_labels_${sname} ${labels})
  endforeach()
endforeach()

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
function(add_one name filter count resource cost labels)
  # Two minutes, and a minute for each test.
  math(EXPR timeout "120 + 60 * ${count}")
  string(APPEND out
    "add_test([==[${name}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES \${_korvane_props})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout}"
    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]"
    " RESOURCE_GROUPS ${resource}:1 COST ${cost})\n")
  if(labels)
    list(REMOVE_DUPLICATES labels)
    string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==])\n")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  if(suite IN_LIST SPLIT)
    foreach(test IN LISTS tests_${suite})
      add_one("${short}/${suite}.${test}" "${suite}.${test}" 1 poll 1000 "${labels_${suite}.${test}}")
    endforeach()
  else()
    add_one("${short}/${suite}" "${suite}.*" ${count_${suite}} cpu 0 "${suite_labels_${suite}}")
  endif()
endforeach()
file(WRITE "${OUT_FILE}" "${out}")

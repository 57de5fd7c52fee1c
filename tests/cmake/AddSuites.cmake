# korvane_add_suites(<target> [SPLIT <suite>...] [C_ONLY_FILES <source>...]
#                    [THREAD_FILES <source>...] PROPERTIES <test properties...>)
#
# Registers one ctest test per Google Test suite of <target> instead of one per
# test: the tests of a suite run one after another in one process. A process
# per test cost more than most tests themselves (sanitizer and toolkit start-up,
# an X server for the window tests); the tests own their folders and pass in
# any order in one process, so nothing is lost. To run a single test, run the
# test program with --gtest_filter. A suite named after SPLIT, whose tests
# each wait long on purpose, gets a test per test so they wait side by side.
# A test gets the label "locale" unless its source is one of C_ONLY_FILES (an
# unlisted source runs in both passes), and "threads" if its source is one of
# THREAD_FILES (see TestLabels.cmake).
set(_korvane_suites_script "${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake")

function(korvane_add_suites target)
  cmake_parse_arguments(A "" "" "PROPERTIES;SPLIT;C_ONLY_FILES;THREAD_FILES" ${ARGN})
  set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_props.cmake")
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${labels_file}" "set(C_ONLY_FILES [==[${A_C_ONLY_FILES}]==])\nset(THREAD_FILES [==[${A_THREAD_FILES}]==])\n")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  # A list does not survive a custom command's arguments whole.
  string(REPLACE ";" "|" split "${A_SPLIT}")
  # The properties are read by ctest together with the generated list.
  set(text "set(_korvane_props")
  foreach(p IN LISTS A_PROPERTIES)
    string(APPEND text " [==[${p}]==]")
  endforeach()
  string(APPEND text ")\n")
  file(WRITE "${props_file}" "${text}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXE=$<TARGET_FILE:${target}>"
            -D "TEST_PREFIX=${target}"
            -D "PROPS_FILE=${props_file}"
            -D "OUT_FILE=${tests_file}"
            -D "SPLIT=${split}"
            -D "LABELS_FILE=${labels_file}"
            -D "BUILD_ROOT=${CMAKE_BINARY_DIR}"
            -P "${_korvane_suites_script}"
    BYPRODUCTS "${tests_file}"
    VERBATIM)
  # Until the program is built there is nothing to list: say so instead.
  set(wrapper "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${wrapper}"
    "if(EXISTS [==[${tests_file}]==])\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${wrapper}")
endfunction()

# Test registration.
#
# Each test program is one CTest test that runs all its cases in one process; GoogleTest prints a line per
# case, and --output-on-failure shows them for a program that failed. Configure with
# -DVELLO_TEST_PER_CASE=ON to register every case on its own instead (for `ctest -R <case>`).
#
# Tests never touch the developer's own settings: HOME, XDG_CONFIG_HOME and TMPDIR point into the build
# tree (so the build tree itself is never inside the temporary folder, wherever the clone lives). In the
# ThreadSanitizer build every test stops at its first report and reads tests/tsan.supp.

option(VELLO_TEST_PER_CASE "Register every GoogleTest case as a CTest test of its own" OFF)
option(VELLO_TEST_PCH "Precompile the headers that test programs share" ON)
# Seconds a whole test program may take (a case on its own gets the same).
set(VELLO_TEST_TIMEOUT 900 CACHE STRING "Default time limit of a test program, in seconds")

# Common settings of a test program's own target and of a folder's support library.
function(vello_test_target_setup target)
  target_include_directories(${target} PRIVATE ${VELLO_SRC_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE VELLO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# Parsing GoogleTest, GoogleMock and Qt's headers is most of a test file's compile time. A header compiled
# once serves every test program whose macros are the same, whatever its folder: a few of them instead of one
# per folder, each some 200 MB on the disk and a minute to build.
function(vello_test_precompile target header libs definitions)
  # Qt Test defines the program's own folders; no test asks for them, and they would keep one header per
  # folder. -pthread reaches only the tests that link the devices; all take it.
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR -pthread)
  vello_usage_key(key ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
  vello_precompile_shared(${target} ${header} ${key} ${definitions})
endfunction()

# vello_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <seconds>]
#                [PCH <header>] [DEFINITIONS <macros...>])
# One GoogleTest executable. PCH names the header to precompile (tests/TestPrecompiled.h by default).
function(vello_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PCH" "SOURCES;LIBS;LABELS;DEFINITIONS" ${ARGN})
  # The ThreadSanitizer build only carries the tests of threaded code.
  if(VELLO_TSAN AND NOT "threads" IN_LIST T_LABELS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${VELLO_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  vello_test_target_setup(${name})
  target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  if(VELLO_TEST_PCH)
    if(NOT T_PCH)
      set(T_PCH ${CMAKE_SOURCE_DIR}/tests/TestPrecompiled.h)
    endif()
    vello_test_precompile(${name} ${T_PCH} "${T_LIBS}" "${T_DEFINITIONS}")
  endif()
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VELLO_THREADED_TESTS ${name})
  endif()

  set(home ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${home} ${home}/tmp)
  set(launcher ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config TMPDIR=${home}/tmp
               QT_QPA_PLATFORM=offscreen)
  if(VELLO_TSAN)
    list(APPEND launcher
         TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp)
  endif()
  # The end-to-end tests run beside these and listen in real time: on a busy machine these wait instead.
  list(APPEND launcher nice -n 10)
  if(VELLO_TEST_PER_CASE)
    # The environment goes through a launcher: a list-valued ENVIRONMENT property would lose its
    # separators on its way through test discovery.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT}
                 LABELS "${T_LABELS}")
  else()
    add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  endif()
endfunction()

# vello_glob_tests(<prefix> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <seconds>] [PCH <header>])
# Every <file>_test.cpp in the calling folder becomes the test executable <prefix>_<file>. The folder's
# support/*.cpp are compiled once, into the object library <prefix>_test_support that every one of them
# links (objects, not an archive, so that registrations made by static initializers are kept).
function(vello_glob_tests prefix)
  cmake_parse_arguments(G "" "TIMEOUT;PCH" "LIBS;LABELS" ${ARGN})
  if(VELLO_TSAN AND NOT "threads" IN_LIST G_LABELS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  set(libs ${G_LIBS})
  if(support AND tests)
    set(support_lib ${prefix}_test_support)
    add_library(${support_lib} OBJECT ${support})
    target_link_libraries(${support_lib} PUBLIC ${G_LIBS} GTest::gtest GTest::gmock)
    vello_test_target_setup(${support_lib})
    list(PREPEND libs ${support_lib})
  endif()
  set(timeout)
  if(G_TIMEOUT)
    set(timeout TIMEOUT ${G_TIMEOUT})
  endif()
  if(G_PCH)
    list(APPEND timeout PCH ${G_PCH})
  endif()
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" base ${base})
    vello_add_test(${prefix}_${base} SOURCES ${t} LIBS ${libs} LABELS ${G_LABELS} ${timeout})
  endforeach()
endfunction()

# vello_threaded_tests_target(): the target `vello_threaded_tests` builds every test labelled "threads"
# (what the ThreadSanitizer run needs, and nothing else). Called once, after every test folder.
function(vello_threaded_tests_target)
  get_property(threaded GLOBAL PROPERTY VELLO_THREADED_TESTS)
  add_custom_target(vello_threaded_tests)
  if(threaded)
    add_dependencies(vello_threaded_tests ${threaded})
  endif()
endfunction()

# vello_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its cases are registered with CTest one by one.
# Tests never touch the developer's own settings: HOME, XDG_CONFIG_HOME and TMPDIR point into the build
# tree (so the build tree itself is never inside the temporary folder, wherever the clone lives).
function(vello_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  # The ThreadSanitizer build only carries the tests of threaded code.
  if(VELLO_TSAN AND NOT "threads" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${VELLO_SRC_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE VELLO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set(home ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${home} ${home}/tmp)
  # The environment goes through a launcher: a list-valued ENVIRONMENT property would lose its separators
  # on its way through test discovery.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config TMPDIR=${home}/tmp QT_QPA_PLATFORM=offscreen)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
               LABELS "${T_LABELS}")
endfunction()

# vello_glob_tests(<prefix> LIBS <targets...> [LABELS <labels...>])
# Every <file>_test.cpp in the calling folder becomes the test executable <prefix>_<file>.
function(vello_glob_tests prefix)
  cmake_parse_arguments(G "" "" "LIBS;LABELS" ${ARGN})
  foreach(lib ${G_LIBS})
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" base ${base})
    vello_add_test(${prefix}_${base} SOURCES ${t} ${support} LIBS ${G_LIBS} LABELS ${G_LABELS})
  endforeach()
endfunction()

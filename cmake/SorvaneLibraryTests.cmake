# sorvane_library_binding_test(NAME SOURCES ... LIBS ...)
# A test of a tuning-library binding. Its process-wide binding finds no library
# (empty search folders); the tests load the built library and the partial
# stand-in by path. A second run, NAME_installed, runs the ProcessBinding tests
# with the built library's folder as $SORVANE_LIBRARY_DIR.
function(sorvane_library_binding_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  sorvane_add_test(${name} ALONE SOURCES ${T_SOURCES} LIBS ${T_LIBS} sorvane_test_support
    ENVIRONMENT SORVANE_LIBRARY_DIR=${SORVANE_EMPTY_LIBDIR} HOME=${SORVANE_EMPTY_HOME})
  if(NOT TARGET ${name})
    return()
  endif()
  add_dependencies(${name} sorvane sorvane_partial_testlib)
  target_compile_definitions(${name} PRIVATE
    SORVANE_LIBRARY_FILE="$<TARGET_FILE:sorvane>"
    SORVANE_PARTIAL_LIBRARY_FILE="$<TARGET_FILE:sorvane_partial_testlib>")
  sorvane_segment_tag(tag ${name})
  add_test(NAME ${name}_installed COMMAND ${name} --gtest_filter=ProcessBinding.*)
  _sorvane_test_environment(env ${name}_installed "SORVANE_LIBRARY_DIR=$<TARGET_FILE_DIR:sorvane>"
    HOME=${SORVANE_EMPTY_HOME} SORVANE_EXPECT_LIBRARY=installed SORVANE_SHM_NAME=/sorvane-test-${tag})
  set_tests_properties(${name}_installed PROPERTIES LABELS unit TIMEOUT 60 ENVIRONMENT "${env}")
  _sorvane_remove_segment_after(${name}_installed ${env})
endfunction()

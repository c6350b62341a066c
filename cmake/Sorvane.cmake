# Build helpers shared by every folder.

set(SORVANE_VST3_SDK_DIR "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "VST3 SDK sources from Debian's juce-modules-source-data")
set(SORVANE_NPM_DIR "${CMAKE_SOURCE_DIR}/tools/npm/node_modules")
# The public Scala corpus is the only test input kept outside the checkout;
# tests that read it skip when it is absent.
set(SORVANE_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder holding the public Scala corpus (scala-tuning-library/); optional")
# Our own scripts around the real hosts (Ardour, fluidsynth).
set(SORVANE_HOST_TOOLS_DIR "${CMAKE_SOURCE_DIR}/tests/hosts")

find_package(Threads REQUIRED)
find_package(Python3 COMPONENTS Interpreter)

# libfluidsynth as PkgConfig::FLUIDSYNTH (FLUIDSYNTH_FOUND says whether it is
# there). Its .pc file hands on the feature macros of its own build
# (-D_XOPEN_SOURCE=600 -D_DEFAULT_SOURCE): they clash with the compiler's own
# _GNU_SOURCE and keep the shared precompiled header out, and its header needs
# neither.
macro(sorvane_find_fluidsynth)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(FLUIDSYNTH IMPORTED_TARGET fluidsynth)
  endif()
  if(TARGET PkgConfig::FLUIDSYNTH)
    get_target_property(_sorvane_fs_options PkgConfig::FLUIDSYNTH INTERFACE_COMPILE_OPTIONS)
    if(_sorvane_fs_options)
      list(FILTER _sorvane_fs_options EXCLUDE REGEX "^-D_(XOPEN|DEFAULT)_SOURCE")
      set_target_properties(PkgConfig::FLUIDSYNTH PROPERTIES INTERFACE_COMPILE_OPTIONS "${_sorvane_fs_options}")
    endif()
  endif()
endmacro()

add_compile_options(-Wall -Wextra)
# GCC 12 reports std::string concatenation at -O3 as overlapping memcpy (a known
# false positive of -Wrestrict).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-restrict)
endif()

if(SORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The tests start these executables thousands of times; linked without PIE,
  # the loader has no million relative relocations to apply at each start.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # SORVANE_ASAN_RUNTIME: the shared runtime an uninstrumented program
  # (Python, a host) preloads to load an instrumented library.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # As with GCC, the runtime is a shared library every instrumented library
    # links, so an uninstrumented program can load them.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE sorvane_sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan -Wl,-rpath,${sorvane_sanitizer_runtime})
    set(SORVANE_ASAN_RUNTIME "${sorvane_sanitizer_runtime}/libclang_rt.asan-x86_64.so")
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE SORVANE_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()
if(SORVANE_SANITIZE_FUZZERS)
  if(NOT SORVANE_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SORVANE_SANITIZE_FUZZERS needs SORVANE_SANITIZE and clang (CC=clang CXX=clang++)")
  endif()
  # libFuzzer's edge counters on every object, so the fuzzers grow their
  # corpus in the libraries; its comparison tracing only in their own sources
  # (sorvane_add_fuzzer): on every object it made the sanitizer tests about
  # twice as slow.
  add_compile_options(-fsanitize-coverage=inline-8bit-counters,pc-table)
endif()
if(SORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(SORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SORVANE_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Every sanitizer report ends the run: a report the fuzzer continues past
  # would never fail it.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# GoogleTest only where tests are built.
if(SORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set_property(GLOBAL PROPERTY SORVANE_TSAN_TARGETS "")
set_property(GLOBAL PROPERTY SORVANE_FUZZ_TARGETS "")

# A plain test configuration runs everything but the fuzzers; the TSan
# configuration runs only tests marked TSAN; the fuzz configuration only fuzzers.
# sorvane_segment_tag(OUT NAME)
# A short tag for a test's own shared-memory segment. It changes with the
# segment layout, so a segment an older build left in /dev/shm is never reused.
function(sorvane_segment_tag out name)
  set(header ${CMAKE_SOURCE_DIR}/libsorvane/SharedTuningState.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(MD5 ${header} layout)
  string(MD5 tag "${CMAKE_BINARY_DIR}/${name}/${layout}")
  string(SUBSTRING "${tag}" 0 12 tag)
  set(${out} ${tag} PARENT_SCOPE)
endfunction()

function(_sorvane_test_wanted out tsan)
  if(SORVANE_FUZZ)
    set(${out} FALSE PARENT_SCOPE)
  elseif(SORVANE_TSAN)
    set(${out} ${tsan} PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# _sorvane_test_environment(OUT NAME ENV...)
# ENV, plus a home of the test's own (HOME and the XDG folders) for whatever
# ENV leaves unset, so no test reads or writes the settings, documents or
# caches of the user who runs it.
function(_sorvane_test_environment out name)
  set(env ${ARGN})
  set(home)
  foreach(kv IN LISTS env)
    if(kv MATCHES "^HOME=(.+)$")
      set(home ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT home)
    set(home ${CMAKE_BINARY_DIR}/test-homes/${name})
    file(MAKE_DIRECTORY ${home})
    list(APPEND env HOME=${home})
  endif()
  set(vars XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DOCUMENTS_DIR)
  set(dirs .config .local/state .local/share .cache Documents)
  foreach(var dir IN ZIP_LISTS vars dirs)
    set(given FALSE)
    foreach(kv IN LISTS env)
      if(kv MATCHES "^${var}=")
        set(given TRUE)
      endif()
    endforeach()
    if(NOT given)
      list(APPEND env ${var}=${home}/${dir})
    endif()
  endforeach()
  # Under TSan, no shader cache: its writer threads end a barrier in a way the
  # sanitizer reports as a race inside Mesa (a new cache writes, so a clean
  # checkout's first run meets it). No test reads back a cached shader.
  if(SORVANE_TSAN)
    list(APPEND env MESA_SHADER_CACHE_DISABLE=true)
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# _sorvane_remove_segment_after(TEST ENV...)
# When ENV names the test's own segment (SORVANE_SHM_NAME), a cleanup test
# removes it once every test using it has finished; the library itself keeps
# a segment while any peer may still attach to it.
function(_sorvane_remove_segment_after test)
  foreach(kv IN LISTS ARGN)
    if(kv MATCHES "^SORVANE_SHM_NAME=/?([^/]+)$")
      set(segment ${CMAKE_MATCH_1})
      set(cleanup remove_segment_${segment})
      if(NOT TEST ${cleanup})
        add_test(NAME ${cleanup} COMMAND ${CMAKE_COMMAND} -E rm -f /dev/shm/${segment})
        get_test_property(${test} LABELS labels)
        set_tests_properties(${cleanup} PROPERTIES FIXTURES_CLEANUP segment_${segment} LABELS "${labels}" TIMEOUT 30)
      endif()
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED segment_${segment})
    endif()
  endforeach()
endfunction()

# The test programs share one precompiled header of GoogleTest and the
# standard library, which every test source parsed again. Every test program
# compiles with the header's options (-pthread included): clang refuses a
# header built with other options, where GCC falls back to the plain headers.
option(SORVANE_TEST_PCH "Share a precompiled header between the test programs" ON)

# OFF leaves the GoogleTest programs out of "all": a build that runs only some
# of its tests (the test script's plain stage) builds those programs by name.
option(SORVANE_TEST_PROGRAMS_IN_ALL "Build every test program with the default target" ON)

# Compile options of every test program, and of the precompiled header they share.
function(_sorvane_test_options target)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE
    SORVANE_TEST_DATA_DIR="${SORVANE_TEST_DATA_DIR}"
    SORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The code under test keeps the build's optimisation; the test code itself,
  # mostly assertion macros, builds faster with less.
  if(SORVANE_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  endif()
  # -pthread defines _REENTRANT, which must match between header and program.
  target_compile_options(${target} PRIVATE -pthread)
  # No fuzzer links test code: its edges need no counters.
  if(SORVANE_SANITIZE_FUZZERS)
    target_compile_options(${target} PRIVATE -fno-sanitize-coverage=inline-8bit-counters,pc-table)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false string overflows inside libstdc++ at -O1 and above.
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow)
    # In a unity unit each source is an included file, and GCC takes a test
    # fixture of an unnamed namespace for one defined in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(_sorvane_test_compile_setup target)
  _sorvane_test_options(${target})
  # No test may reach a real file dialog (tests/harness/NoRealDialogs.cpp).
  set(guard ${CMAKE_SOURCE_DIR}/tests/harness/NoRealDialogs.cpp)
  target_sources(${target} PRIVATE ${guard})
  set_source_files_properties(${guard} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT SORVANE_TEST_PCH)
    return()
  endif()
  if(NOT TARGET sorvane_test_pch)
    add_executable(sorvane_test_pch ${CMAKE_SOURCE_DIR}/tests/harness/TestPrecompiled.cpp)
    if(NOT SORVANE_TEST_PROGRAMS_IN_ALL)
      set_target_properties(sorvane_test_pch PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    _sorvane_test_options(sorvane_test_pch)
    target_precompile_headers(sorvane_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tests/harness/TestPrecompiled.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM sorvane_test_pch)
endfunction()

# How much slower than a quiet reference machine this one runs (the test
# script measures it once with scripts/time_scale.py): test time limits are
# multiplied by it, and script tests see it as SORVANE_TIME_SCALE.
set(SORVANE_TIME_SCALE 1 CACHE STRING "Factor of the tests' time limits (1 or more, two decimals)")
if(NOT SORVANE_TIME_SCALE MATCHES "^[0-9]+(\\.[0-9]+)?$" OR SORVANE_TIME_SCALE LESS 1)
  message(FATAL_ERROR "SORVANE_TIME_SCALE must be a number of at least 1, not '${SORVANE_TIME_SCALE}'")
endif()

# Sets TIMEOUT of a test to SECONDS times SORVANE_TIME_SCALE, rounded up.
function(_sorvane_scaled_timeout test seconds)
  set(scale "${SORVANE_TIME_SCALE}")
  if(NOT scale MATCHES "\\.")
    string(APPEND scale ".")
  endif()
  string(REGEX MATCH "^([0-9]+)\\.([0-9])([0-9])" _ "${scale}00")
  math(EXPR percent "${CMAKE_MATCH_1} * 100 + ${CMAKE_MATCH_2} * 10 + ${CMAKE_MATCH_3}")
  math(EXPR scaled "(${seconds} * ${percent} + 99) / 100")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${scaled})
endfunction()

# The GoogleTest suites a test source defines, as a filter ("A.*:B.*"; a
# parameterised suite P also as "*/P.*").
function(_sorvane_suite_filter out)
  set(suites)
  foreach(src IN LISTS ARGN)
    get_filename_component(path "${src}" ABSOLUTE)
    file(STRINGS "${path}" lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([A-Z_]+)\\( *([A-Za-z0-9_]+)")
        list(APPEND suites "${CMAKE_MATCH_2}.*")
        # Instantiations name their cases Prefix/Suite.Case/n.
        if(CMAKE_MATCH_1 STREQUAL "TEST_P")
          list(APPEND suites "*/${CMAKE_MATCH_2}.*")
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(NOT suites)
    message(FATAL_ERROR "no GoogleTest suite found in ${ARGN}")
  endif()
  list(JOIN suites ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# _sorvane_program_suites(PROGRAM SOURCES...)
# Fails when a suite of one of SOURCES is defined by another source of
# PROGRAM: each test of a shared program must run its own cases only.
function(_sorvane_program_suites program)
  get_target_property(known ${program} SORVANE_TEST_SUITES)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(src "${src}" ABSOLUTE)
    _sorvane_suite_filter(filter ${src})
    string(REPLACE ":" ";" suites "${filter}")
    foreach(suite IN LISTS suites)
      foreach(entry IN LISTS known)
        if(entry MATCHES "^(.*)=(.*)$" AND CMAKE_MATCH_2 STREQUAL suite AND NOT CMAKE_MATCH_1 STREQUAL src)
          message(FATAL_ERROR "${src}: suite ${suite} is also defined in ${CMAKE_MATCH_1}, in ${program}")
        endif()
      endforeach()
      set_property(TARGET ${program} APPEND PROPERTY SORVANE_TEST_SUITES "${src}=${suite}")
    endforeach()
  endforeach()
endfunction()

# sorvane_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [TSAN] [LABELS l...]
#                  [TIMEOUT s] [ARGS ...] [ENVIRONMENT K=V...] [PROGRAM prog] [ALONE])
# A GoogleTest executable registered as one ctest test. With PROGRAM, or in a
# folder that sets SORVANE_TEST_PROGRAM (and without ALONE), the sources join
# one executable shared by several tests, linked once, and the test runs it on
# the suites of its own sources; no suite may be defined in two of them.
# PROGRAM compiles the program in unity units of the sources of all its tests;
# a folder's program keeps each test's sources a unit of their own, so no two
# sources meet that were not already compiled together. ALONE: an executable
# of its own (one that replaces the allocation functions, has its own main or
# compile definitions, is run by path or by another test).
function(sorvane_add_test name)
  cmake_parse_arguments(T "TSAN;ALONE" "TIMEOUT;PROGRAM" "SOURCES;LIBS;LABELS;ARGS;ENVIRONMENT" ${ARGN})
  _sorvane_test_wanted(wanted ${T_TSAN})
  if(NOT wanted)
    return()
  endif()
  set(program ${name})
  set(grouped FALSE)
  if(NOT T_PROGRAM AND NOT T_ALONE AND SORVANE_TEST_PROGRAM)
    set(T_PROGRAM ${SORVANE_TEST_PROGRAM})
    set(grouped TRUE)
  endif()
  set(args ${T_ARGS})
  if(T_PROGRAM)
    set(program ${T_PROGRAM})
    _sorvane_suite_filter(filter ${T_SOURCES})
    list(PREPEND args "--gtest_filter=${filter}")
  endif()
  if(NOT TARGET ${program})
    add_executable(${program} ${T_SOURCES})
    if(NOT SORVANE_TEST_PROGRAMS_IN_ALL)
      set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    _sorvane_test_compile_setup(${program})
    # Test sources keep fixtures of one name in unnamed namespaces.
    sorvane_unity(${program} MAX_BATCH 8)
    if(grouped)
      set_target_properties(${program} PROPERTIES UNITY_BUILD_MODE GROUP)
    endif()
  else()
    target_sources(${program} PRIVATE ${T_SOURCES})
  endif()
  if(T_PROGRAM)
    _sorvane_program_suites(${program} ${T_SOURCES})
  endif()
  if(grouped)
    # Consecutive tests share a unit until it holds the batch's number of
    # sources (a test's own sources stay together); the program may have been
    # made in another folder, whose scope holds its sources' properties.
    set(sources)
    foreach(src IN LISTS T_SOURCES)
      if(NOT src MATCHES "^\\$<")
        get_filename_component(src "${src}" ABSOLUTE)
        list(APPEND sources ${src})
      endif()
    endforeach()
    get_target_property(batch ${program} UNITY_BUILD_BATCH_SIZE)
    get_target_property(unit ${program} SORVANE_UNIT)
    get_target_property(filled ${program} SORVANE_UNIT_FILLED)
    if(unit STREQUAL "unit-NOTFOUND")
      set(unit 0)
      set(filled 0)
    endif()
    list(LENGTH sources count)
    if(filled GREATER 0 AND (NOT batch OR filled GREATER_EQUAL batch))
      math(EXPR unit "${unit} + 1")
      set(filled 0)
    endif()
    math(EXPR filled "${filled} + ${count}")
    set_target_properties(${program} PROPERTIES SORVANE_UNIT ${unit} SORVANE_UNIT_FILLED ${filled})
    set_source_files_properties(${sources} TARGET_DIRECTORY ${program} PROPERTIES UNITY_GROUP ${program}_${unit})
  endif()
  target_link_libraries(${program} PRIVATE ${T_LIBS})
  add_test(NAME ${name} COMMAND ${program} ${args})
  set(labels ${T_LABELS})
  if(T_TSAN)
    list(APPEND labels tsan)
    get_property(tsan_targets GLOBAL PROPERTY SORVANE_TSAN_TARGETS)
    if(NOT program IN_LIST tsan_targets)
      set_property(GLOBAL APPEND PROPERTY SORVANE_TSAN_TARGETS ${program})
    endif()
  endif()
  if(NOT labels)
    set(labels unit)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  if(T_TIMEOUT)
    _sorvane_scaled_timeout(${name} ${T_TIMEOUT})
  else()
    _sorvane_scaled_timeout(${name} 300)
  endif()
  _sorvane_test_environment(env ${name} ${T_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  _sorvane_remove_segment_after(${name} ${env})
endfunction()

# sorvane_add_script_test(NAME COMMAND cmd args... [DEPENDS targets] [LABELS l...]
#                         [TIMEOUT s] [ENVIRONMENT K=V...] [SKIP_RETURN_CODE n])
# A test run by a script (python, bash); never in the TSan or fuzz configuration.
function(sorvane_add_script_test name)
  cmake_parse_arguments(T "" "TIMEOUT;SKIP_RETURN_CODE" "COMMAND;DEPENDS;LABELS;ENVIRONMENT" ${ARGN})
  if(SORVANE_TSAN OR SORVANE_FUZZ)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels script)
  endif()
  set(env "SORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "SORVANE_BINARY_DIR=${CMAKE_BINARY_DIR}"
          "SORVANE_TEST_DATA_DIR=${SORVANE_TEST_DATA_DIR}" "SORVANE_HOST_TOOLS_DIR=${SORVANE_HOST_TOOLS_DIR}"
          "SORVANE_NPM_DIR=${SORVANE_NPM_DIR}" "SORVANE_TIME_SCALE=${SORVANE_TIME_SCALE}" ${T_ENVIRONMENT})
  _sorvane_test_environment(env ${name} ${env})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}")
  _sorvane_remove_segment_after(${name} ${env})
  if(T_TIMEOUT)
    _sorvane_scaled_timeout(${name} ${T_TIMEOUT})
  else()
    _sorvane_scaled_timeout(${name} 600)
  endif()
  if(T_SKIP_RETURN_CODE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${T_SKIP_RETURN_CODE})
  endif()
endfunction()

# A cap on every fuzzer's run, so a small machine's test run stays short (0: none).
set(SORVANE_FUZZ_MAX_SECONDS 0 CACHE STRING "Longest run of one fuzzer in seconds (0: each its own)")

# sorvane_add_fuzzer(NAME SOURCES ... LIBS ... [SECONDS s] [CORPUS dir...])
# A libFuzzer target, built and run for a bounded time in the fuzz
# configuration, or in the sanitizer one with SORVANE_SANITIZE_FUZZERS (there
# only by sorvane_fuzzers, and labelled fuzz as everywhere).
# Seed folders that do not exist at configure time are left out (the public
# corpus is optional), so the fuzzer still runs from its other seeds.
function(sorvane_add_fuzzer name)
  cmake_parse_arguments(T "" "SECONDS" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT SORVANE_FUZZ AND NOT SORVANE_SANITIZE_FUZZERS)
    return()
  endif()
  if(NOT T_SECONDS)
    set(T_SECONDS 60)
  endif()
  if(SORVANE_FUZZ_MAX_SECONDS GREATER 0 AND T_SECONDS GREATER SORVANE_FUZZ_MAX_SECONDS)
    set(T_SECONDS ${SORVANE_FUZZ_MAX_SECONDS})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(SORVANE_SANITIZE_FUZZERS)
    # The harness keeps libFuzzer's comparison tracing. A report still ends
    # the run, as in the fuzz build: UBSan does not recover there and
    # AddressSanitizer never does.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    # With the shared sanitizer runtime the driver names libstdc++ (for
    # libFuzzer) before the runtime, which must load first: name it after.
    target_link_options(${name} PRIVATE -nostdlib++)
    target_link_libraries(${name} PRIVATE stdc++)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY SORVANE_FUZZ_TARGETS ${name})
  set(corpus_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(cmd $<TARGET_FILE:${name}> -max_total_time=${T_SECONDS} -rss_limit_mb=2048 -print_final_stats=1 ${corpus_dir})
  foreach(seeds IN LISTS T_CORPUS)
    if(IS_DIRECTORY "${seeds}")
      list(APPEND cmd "${seeds}")
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND sh -c "mkdir -p '${corpus_dir}' && exec \"$0\" \"$@\"" ${cmd})
  math(EXPR timeout "${T_SECONDS} + 120")
  _sorvane_test_environment(env ${name})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout} ENVIRONMENT "${env}")
endfunction()

# sorvane_add_benchmark(NAME SOURCES ... LIBS ...)
function(sorvane_add_benchmark name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(SORVANE_TSAN OR SORVANE_FUZZ OR NOT SORVANE_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

function(sorvane_finish)
  _sorvane_write_folder_libraries()
  get_property(tsan GLOBAL PROPERTY SORVANE_TSAN_TARGETS)
  add_custom_target(sorvane_tsan_tests)
  if(tsan)
    add_dependencies(sorvane_tsan_tests ${tsan})
  endif()
  get_property(fuzz GLOBAL PROPERTY SORVANE_FUZZ_TARGETS)
  add_custom_target(sorvane_fuzzers)
  if(fuzz)
    add_dependencies(sorvane_fuzzers ${fuzz})
  endif()
endfunction()

# sorvane_folder_library(NAME [SOURCES file...] [LIBS lib...])
# A static library of the given sources (default: every .cpp and .c in the
# current folder), linking LIBS publicly. The source root is the one include
# directory: includes name their path from it.
function(sorvane_folder_library name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(T_SOURCES)
    set(sources)
    foreach(f IN LISTS T_SOURCES)
      get_filename_component(f "${f}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND sources ${f})
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(NOT sources)
    message(FATAL_ERROR "sorvane_folder_library(${name}): no sources")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${T_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY SORVANE_FOLDER_LIBRARIES ${name})
  set_target_properties(${name} PROPERTIES SORVANE_SOURCES "${sources}")
  sorvane_unity(${name})
endfunction()

# Sources compiled together per unity unit: the sources of one library share
# most of their headers, which a unit parses once (at 32 GCC's Release build
# compiles a fifth less than at 8, each unit within 650 MB). 0 or 1: one unit
# per source.
set(SORVANE_UNITY_BATCH 32 CACHE STRING "Sources per unity unit of a library or tool (0: no unity build)")

# sorvane_unity(TARGET [MAX_BATCH n])
# Compiles TARGET's sources in unity units of SORVANE_UNITY_BATCH, at most n
# (a target whose sources give helpers one name in unnamed namespaces).
# Sources with options of their own (the SDK's, built with -w) stay alone.
function(sorvane_unity target)
  cmake_parse_arguments(U "" "MAX_BATCH" "" ${ARGN})
  set(batch ${SORVANE_UNITY_BATCH})
  if(U_MAX_BATCH AND batch GREATER U_MAX_BATCH)
    set(batch ${U_MAX_BATCH})
  endif()
  if(batch GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# The project targets a target links, through any that are not folder
# libraries (interface targets and the like), into out_var.
function(_sorvane_linked_targets out_var target)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  set(result)
  foreach(lib IN LISTS links interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET "${lib}" OR lib STREQUAL target)
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(sources ${lib} SORVANE_SOURCES)
    if(sources)
      list(APPEND result ${lib})
    else()
      _sorvane_linked_targets(more ${lib})
      list(APPEND result ${more})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Writes the folder libraries for the layering check, one a line:
# NAME<TAB>FOLDER<TAB>LINKED FOLDER LIBRARIES (;)<TAB>SOURCES (;), paths from the source root.
function(_sorvane_write_folder_libraries)
  get_property(libraries GLOBAL PROPERTY SORVANE_FOLDER_LIBRARIES)
  set(text "")
  foreach(name IN LISTS libraries)
    get_target_property(dir ${name} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    _sorvane_linked_targets(links ${name})
    get_target_property(sources ${name} SORVANE_SOURCES)
    set(relative)
    foreach(f IN LISTS sources)
      file(RELATIVE_PATH f ${CMAKE_SOURCE_DIR} ${f})
      list(APPEND relative ${f})
    endforeach()
    string(APPEND text "${name}\t${folder}\t${links}\t${relative}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/folder-libraries.tsv "${text}")
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(sorvane_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# sorvane_lint_layout(NAME FILE [ENUM files...] [ELEMENTS a b ...] [CONTAINERS a b ...]
#                     [REQUIRE file] [OVERLAYS a b ...])
# Registers a ctest run of layout_lint over one "ui" layout resource. The enum
# texts are read in order into one dictionary; REQUIRE names a list of tags and
# element names the layout must use; OVERLAYS turns on the overlap check, with
# the elements that may lie over their siblings.
function(sorvane_lint_layout name)
  cmake_parse_arguments(T "" "FILE;REQUIRE" "ENUM;ELEMENTS;CONTAINERS;OVERLAYS" ${ARGN})
  if(SORVANE_TSAN OR SORVANE_FUZZ OR NOT SORVANE_BUILD_TESTS)
    return()
  endif()
  set(cmd $<TARGET_FILE:layout_lint> ${T_FILE})
  foreach(e IN LISTS T_ENUM)
    list(APPEND cmd --enum ${e})
  endforeach()
  if(T_REQUIRE)
    list(APPEND cmd --require ${T_REQUIRE})
  endif()
  if(T_ELEMENTS)
    string(REPLACE ";" "," elements "${T_ELEMENTS}")
    list(APPEND cmd --elements ${elements})
  endif()
  if(T_CONTAINERS)
    string(REPLACE ";" "," containers "${T_CONTAINERS}")
    list(APPEND cmd --containers ${containers})
  endif()
  if(T_OVERLAYS)
    string(REPLACE ";" "," overlays "${T_OVERLAYS}")
    list(APPEND cmd --overlays ${overlays})
  endif()
  add_test(NAME layout_lint_${name} COMMAND ${cmd})
  _sorvane_test_environment(env layout_lint_${name})
  set_tests_properties(layout_lint_${name} PROPERTIES LABELS lint TIMEOUT 60 ENVIRONMENT "${env}")
endfunction()

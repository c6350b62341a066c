# VST3 bundles and embedded resources.
#
# sorvane_add_vst3_bundle(TARGET t NAME "Sorvane Zirade" CODE Xqvz
#                         [VERSION 1.10] [SUBCATEGORIES Instrument]
#                         SOURCES ... LIBS ... [RESOURCES files...] [NO_INSTALL])
#   Builds NAME.vst3/Contents/x86_64-linux/NAME.so under ${CMAKE_BINARY_DIR}/vst3,
#   exporting only the five module entry points, with the plug-in constants
#   compiled in. Installs the bundle to ~/.vst3 unless NO_INSTALL.
#
# sorvane_embed_resources(TARGET t FILES files...)
#   Embeds each file as a resource named after the file without its last
#   extension, typed by that extension ("defaults.json" -> "defaults", "json").
#   Looked up with sorvane::EmbeddedResources::find(name, type). Targets that
#   embed the same files share one object library (sorvane_resources_<hash>).

include_guard(GLOBAL)
include(CheckCXXCompilerFlag)

set(SORVANE_VST3_BUNDLE_DIR "${CMAKE_BINARY_DIR}/vst3" CACHE INTERNAL "")
set(SORVANE_VST3_INSTALL_DIR "" CACHE PATH "Where bundles are installed (empty: ~/.vst3 at install time)")
set(_sorvane_vst3_cmake_dir "${CMAKE_CURRENT_LIST_DIR}" CACHE INTERNAL "")

check_cxx_compiler_flag(-fno-gnu-unique SORVANE_HAS_NO_GNU_UNIQUE)
set(SORVANE_HIDDEN_FLAGS -fvisibility=hidden -fvisibility-inlines-hidden)
if(SORVANE_HAS_NO_GNU_UNIQUE)
  list(APPEND SORVANE_HIDDEN_FLAGS -fno-gnu-unique)
endif()

# Compiles a target with hidden symbols, as everything inside a bundle must be.
function(sorvane_hide_symbols target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_target_property(done ${target} SORVANE_HIDDEN)
  if(done)
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS ${SORVANE_HIDDEN_FLAGS})
  set_property(TARGET ${target} PROPERTY SORVANE_HIDDEN TRUE)
endfunction()

# Deferred to the end of the configure step: every static or object library a
# bundle links is compiled with hidden symbols, so two bundles never share one.
function(_sorvane_hide_linked target)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      sorvane_hide_symbols(${t})
    endif()
    set(libs)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(l ${t} LINK_LIBRARIES)
      if(l)
        list(APPEND libs ${l})
      endif()
    endif()
    get_target_property(il ${t} INTERFACE_LINK_LIBRARIES)
    if(il)
      list(APPEND libs ${il})
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(TARGET ${lib})
        list(APPEND pending ${lib})
      endif()
    endforeach()
  endwhile()
endfunction()

function(sorvane_embed_resources)
  cmake_parse_arguments(R "" "TARGET" "FILES" ${ARGN})
  set(abs)
  foreach(f IN LISTS R_FILES)
    get_filename_component(a "${f}" ABSOLUTE)
    list(APPEND abs "${a}")
  endforeach()
  string(REPLACE ";" "|" joined "${abs}")
  # One object per set of files, however many targets embed that set: most
  # tests embed the same two fonts.
  string(MD5 key "${joined}")
  string(SUBSTRING "${key}" 0 12 key)
  set(lib sorvane_resources_${key})
  if(NOT TARGET ${lib})
    set(out ${CMAKE_BINARY_DIR}/resources/${key}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DFILES=${joined}"
              -P ${_sorvane_vst3_cmake_dir}/EmbedResources.cmake
      DEPENDS ${abs} ${_sorvane_vst3_cmake_dir}/EmbedResources.cmake
      COMMENT "Embedding resources (${R_TARGET})"
      VERBATIM)
    add_library(${lib} OBJECT ${out})
    target_link_libraries(${lib} PUBLIC sorvane_vst3)
  endif()
  target_link_libraries(${R_TARGET} PRIVATE ${lib})
endfunction()

function(sorvane_add_vst3_bundle)
  cmake_parse_arguments(B "NO_INSTALL" "TARGET;NAME;CODE;VERSION;SUBCATEGORIES" "SOURCES;LIBS;RESOURCES" ${ARGN})
  if(NOT B_TARGET OR NOT B_NAME OR NOT B_CODE)
    message(FATAL_ERROR "sorvane_add_vst3_bundle needs TARGET, NAME and CODE")
  endif()
  string(LENGTH "${B_CODE}" code_len)
  if(NOT code_len EQUAL 4)
    message(FATAL_ERROR "sorvane_add_vst3_bundle: CODE must have four characters")
  endif()
  if(NOT B_VERSION)
    set(B_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT B_SUBCATEGORIES)
    set(B_SUBCATEGORIES "Instrument")
  endif()

  set(constants ${CMAKE_CURRENT_BINARY_DIR}/${B_TARGET}_constants.cpp)
  configure_file(${_sorvane_vst3_cmake_dir}/PluginConstants.cpp.in ${constants} @ONLY)

  add_library(${B_TARGET} MODULE ${B_SOURCES} ${constants} $<TARGET_OBJECTS:sorvane_vst3_module>)
  target_link_libraries(${B_TARGET} PRIVATE sorvane_vst3 ${B_LIBS})
  set(bundle "${SORVANE_VST3_BUNDLE_DIR}/${B_NAME}.vst3")
  set_target_properties(${B_TARGET} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME "${B_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/x86_64-linux"
    SORVANE_BUNDLE_DIR "${bundle}"
    LINK_DEPENDS ${_sorvane_vst3_cmake_dir}/Vst3Module.map)
  sorvane_hide_symbols(${B_TARGET})
  target_link_options(${B_TARGET} PRIVATE
    "LINKER:--version-script=${_sorvane_vst3_cmake_dir}/Vst3Module.map"
    "LINKER:-Bsymbolic" "LINKER:--exclude-libs,ALL" "LINKER:-z,noexecstack")
  # Sanitizer runtimes of clang are resolved by the executable, not the module.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (SORVANE_SANITIZE OR SORVANE_TSAN OR SORVANE_FUZZ)))
    target_link_options(${B_TARGET} PRIVATE "LINKER:--no-undefined")
  endif()
  if(B_RESOURCES)
    sorvane_embed_resources(TARGET ${B_TARGET} FILES ${B_RESOURCES})
  endif()
  # Deferred arguments are expanded late: bake the target name in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _sorvane_hide_linked [[${B_TARGET}]])")

  if(NOT B_NO_INSTALL)
    if(SORVANE_VST3_INSTALL_DIR)
      install(DIRECTORY "${bundle}" DESTINATION "${SORVANE_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
    else()
      # ~/.vst3 of whoever runs the install step.
      install(CODE "file(INSTALL DESTINATION \"\$ENV{HOME}/.vst3\" TYPE DIRECTORY
                         FILES \"${bundle}\" USE_SOURCE_PERMISSIONS)")
    endif()
  endif()
endfunction()

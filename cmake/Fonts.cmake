# The two fonts every bundle embeds, made at build time under the resource
# names the editors ask for: Open Sans Regular (Debian's fonts-open-sans) and
# Montserrat Bold (npm, tools/npm) with the icon glyphs of Font Awesome 4.7
# (fonts-font-awesome) copied in by tools/fonts/build_icon_font.py.
# SORVANE_FONT_FILES lists them for RESOURCES; SORVANE_KERN_FIXTURE_TTF is
# Open Sans without GPOS, for the kerning test.
set(SORVANE_OPENSANS_TTF "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf" CACHE FILEPATH "Open Sans Regular")
set(SORVANE_MONTSERRAT_TTF "${SORVANE_NPM_DIR}/@expo-google-fonts/montserrat/700Bold/Montserrat_700Bold.ttf"
    CACHE FILEPATH "Montserrat Bold (TTF)")
set(SORVANE_FONTAWESOME_TTF "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf" CACHE FILEPATH
    "Font Awesome 4.7 (TTF)")
foreach(f IN ITEMS SORVANE_OPENSANS_TTF SORVANE_MONTSERRAT_TTF SORVANE_FONTAWESOME_TTF)
  if(NOT EXISTS "${${f}}")
    message(FATAL_ERROR "${f} not found at ${${f}} (run scripts/setup.sh)")
  endif()
endforeach()

# A Python earlier on the PATH may lack fontTools: take the first that has it.
if(NOT SORVANE_FONT_PYTHON)
  set(candidates)
  if(Python3_EXECUTABLE)
    list(APPEND candidates "${Python3_EXECUTABLE}")
  endif()
  list(APPEND candidates /usr/bin/python3)
  foreach(py IN LISTS candidates)
    execute_process(COMMAND "${py}" -c "import fontTools" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(SORVANE_FONT_PYTHON "${py}" CACHE FILEPATH "Python that imports fontTools")
      break()
    endif()
  endforeach()
  if(NOT SORVANE_FONT_PYTHON)
    message(FATAL_ERROR "No Python with fontTools (install python3-fonttools: scripts/setup.sh)")
  endif()
endif()

set(_fonts_dir "${CMAKE_BINARY_DIR}/fonts")
set(_fonts_tools "${CMAKE_SOURCE_DIR}/tools/fonts")
file(MAKE_DIRECTORY "${_fonts_dir}")
add_custom_command(OUTPUT "${_fonts_dir}/OPENSANS-REGULAR.TTF"
  COMMAND ${CMAKE_COMMAND} -E copy "${SORVANE_OPENSANS_TTF}" "${_fonts_dir}/OPENSANS-REGULAR.TTF"
  DEPENDS "${SORVANE_OPENSANS_TTF}" VERBATIM)
add_custom_command(OUTPUT "${_fonts_dir}/MONTSERRAT-BOLD.TTF"
  COMMAND "${SORVANE_FONT_PYTHON}" "${_fonts_tools}/build_icon_font.py" "${SORVANE_MONTSERRAT_TTF}"
          "${SORVANE_FONTAWESOME_TTF}" "${_fonts_tools}/icon-glyphs.txt" "${_fonts_dir}/MONTSERRAT-BOLD.TTF"
  DEPENDS "${SORVANE_MONTSERRAT_TTF}" "${SORVANE_FONTAWESOME_TTF}" "${_fonts_tools}/icon-glyphs.txt"
          "${_fonts_tools}/build_icon_font.py"
  COMMENT "Adding icon glyphs to Montserrat Bold" VERBATIM)
add_custom_command(OUTPUT "${_fonts_dir}/OPENSANS-KERN.TTF"
  COMMAND "${SORVANE_FONT_PYTHON}" "${_fonts_tools}/strip_gpos.py" "${SORVANE_OPENSANS_TTF}" "${_fonts_dir}/OPENSANS-KERN.TTF"
  DEPENDS "${SORVANE_OPENSANS_TTF}" "${_fonts_tools}/strip_gpos.py" VERBATIM)
set(SORVANE_FONT_FILES "${_fonts_dir}/OPENSANS-REGULAR.TTF" "${_fonts_dir}/MONTSERRAT-BOLD.TTF")
set(SORVANE_KERN_FIXTURE_TTF "${_fonts_dir}/OPENSANS-KERN.TTF")
add_custom_target(sorvane_fonts ALL DEPENDS ${SORVANE_FONT_FILES} ${SORVANE_KERN_FIXTURE_TTF})

# The fonts' licence texts, copied into a bundle's Contents/Resources.
set(SORVANE_FONT_LICENCES
  "/usr/share/doc/fonts-open-sans/copyright=OpenSans-LICENSE.txt"
  "${SORVANE_NPM_DIR}/@expo-google-fonts/montserrat/LICENSE_FONT=Montserrat-LICENSE.txt"
  "/usr/share/doc/fonts-font-awesome/copyright=FontAwesome-LICENSE.txt")
function(sorvane_font_licences target)
  get_target_property(bundle ${target} SORVANE_BUNDLE_DIR)
  foreach(pair IN LISTS SORVANE_FONT_LICENCES)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 src)
    list(GET parts 1 name)
    if(EXISTS "${src}")
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/Resources"
        COMMAND ${CMAKE_COMMAND} -E copy "${src}" "${bundle}/Contents/Resources/${name}" VERBATIM)
    endif()
  endforeach()
endfunction()

# The two fonts every bundle embeds, staged under the resource names the
# editors ask for: Open Sans Regular (Debian's fonts-open-sans) and Montserrat
# Bold (npm, tools/npm). SORVANE_FONT_FILES lists them for RESOURCES.
set(SORVANE_OPENSANS_TTF "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf" CACHE FILEPATH "Open Sans Regular")
set(SORVANE_MONTSERRAT_TTF "${SORVANE_NPM_DIR}/@expo-google-fonts/montserrat/700Bold/Montserrat_700Bold.ttf"
    CACHE FILEPATH "Montserrat Bold (TTF)")
foreach(f IN ITEMS SORVANE_OPENSANS_TTF SORVANE_MONTSERRAT_TTF)
  if(NOT EXISTS "${${f}}")
    message(FATAL_ERROR "${f} not found at ${${f}} (run scripts/setup.sh)")
  endif()
endforeach()
set(_fonts_dir "${CMAKE_BINARY_DIR}/fonts")
configure_file("${SORVANE_OPENSANS_TTF}" "${_fonts_dir}/OPENSANS-REGULAR.TTF" COPYONLY)
configure_file("${SORVANE_MONTSERRAT_TTF}" "${_fonts_dir}/MONTSERRAT-BOLD.TTF" COPYONLY)
set(SORVANE_FONT_FILES "${_fonts_dir}/OPENSANS-REGULAR.TTF" "${_fonts_dir}/MONTSERRAT-BOLD.TTF")

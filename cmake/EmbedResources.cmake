# cmake -DOUT=file.cpp -DFILES="a|b|c" -P EmbedResources.cmake
# Writes a C++ source holding each file and registering them. The bytes are
# written as string literals of \x escapes: a compiler reads those many times
# faster than an initializer list of the same bytes.
string(REPLACE "|" ";" files "${FILES}")
set(body "// Generated: embedded resources.\n#include \"platform/vst3/EmbeddedResources.h\"\n\nnamespace {\n")
set(table "")
set(i 0)
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME_WLE)
  get_filename_component(ext "${f}" LAST_EXT)
  string(SUBSTRING "${ext}" 1 -1 type)
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  # The literal's closing NUL is the byte that follows the data.
  string(APPEND body "const char data${i}[] =\n\"${bytes}\";\n")
  string(APPEND table "    {\"${name}\", \"${type}\", reinterpret_cast<const unsigned char*>(data${i}), ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "\nconst sorvane::EmbeddedResource table[] = {\n${table}};\n\n")
string(APPEND body "sorvane::EmbeddedResources::Registrar registrar(table, ${i});\n\n} // namespace\n")
file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")

# Writes a C++ source holding the bytes of the given files, so that the demo backend serves
# its pages from the binary itself and runs from any directory.
# Input variables: OUTPUT (the source to write) and INPUTS (the files, ;-separated).
set(arrays "")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(name "${input}" NAME)
  string(APPEND arrays "const unsigned char file${index}[] = {${bytes}0};\n")
  string(APPEND table
    "    {\"${name}\", {reinterpret_cast<const char *>(file${index}), sizeof file${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from demo/web by embed.cmake; do not edit.\n"
  "#include \"assets.h\"\n\nnamespace\n{\n${arrays}} // namespace\n\n"
  "const Asset kAssets[] = {\n${table}};\nconst std::size_t kAssetCount = ${index};\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")

# Writes a C++ source holding the bytes of files, so that a test carries its data with it and never reads the
# source tree (a test may run as another user, or from a copy on another machine).
#   cmake -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DBASE=<folder> -DFILES=<a|b|...> -P embed-files.cmake
# The source defines `const testsupport::EmbeddedFile SYMBOL[]` and `SYMBOL_count`, names relative to BASE.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${BASE}/${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char file${index}[${size} + 1] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${file}\", file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "#include \"tests/support/embedded_files.h\"\n\nnamespace {\n${body}}  // namespace\n\n"
     "extern const testsupport::EmbeddedFile ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_count;\n"
     "const testsupport::EmbeddedFile ${SYMBOL}[] = {\n${table}};\n"
     "const std::size_t ${SYMBOL}_count = ${index};\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

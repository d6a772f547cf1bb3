# The import library ld writes for tessivox.def would name its symbols after the
# exported names (one underscore too many for a MinGW host's stdcall calls), so
# it is replaced by one from dlltool whose symbols are what a host compiler
# emits and whose import names are the decorated exports.
file(STRINGS "${PROJECT_SOURCE_DIR}/platform/tessivox.def" def_lines REGEX "=")
set(import_def "LIBRARY tessivox.dll\nEXPORTS\n")
foreach(line IN LISTS def_lines)
    string(REGEX REPLACE "^ *([^ ]+) *= *([^ ]+) *$" "    \\2 == \\1\n" entry "${line}")
    string(APPEND import_def "${entry}")
endforeach()
file(WRITE "${PROJECT_BINARY_DIR}/tessivox_import.def" "${import_def}")

find_program(TESSIVOX_DLLTOOL NAMES i686-w64-mingw32-dlltool dlltool REQUIRED)
add_custom_command(TARGET tessivox POST_BUILD
    COMMAND ${TESSIVOX_DLLTOOL} --def "${PROJECT_BINARY_DIR}/tessivox_import.def" --dllname tessivox.dll
            --output-lib "$<TARGET_LINKER_FILE:tessivox>"
    COMMENT "Writing the import library for tessivox.dll")

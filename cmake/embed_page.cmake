# cmake -DSOURCE=<dir> -DOUTPUT=<header> -P embed_page.cmake
# Makes the report page's template into a header: page.html with page.css and
# page.js put in place, split at @REPORT@ into the text before and after the
# report document.
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css css)
file(READ ${SOURCE}/page.js js)
string(REPLACE "@CSS@" "${css}" page "${page}")
string(REPLACE "@JS@" "${js}" page "${page}")
string(FIND "${page}" "@REPORT@" at)
string(SUBSTRING "${page}" 0 ${at} head)
math(EXPR after "${at} + 8")
string(SUBSTRING "${page}" ${after} -1 tail)
file(WRITE ${OUTPUT}.tmp "// Made by cmake/embed_page.cmake from stream/report/html/; edit those files.\n#pragma once\n\nnamespace tessivox::stream::html {\n\ninline constexpr char PageHead[] = R\"tessivox_page(${head})tessivox_page\";\ninline constexpr char PageTail[] = R\"tessivox_page(${tail})tessivox_page\";\n\n}  // namespace tessivox::stream::html\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

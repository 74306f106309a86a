# Joins page sources into one served file, in the order given.
#   cmake -DOUT=file -DKIND=script|style -DSOURCES="a;b;c" -P JoinFiles.cmake
# A script is joined inside one function scope, so that the sections share
# their names with each other but not with the page's global object.
if(NOT OUT OR NOT SOURCES)
    message(FATAL_ERROR "JoinFiles: OUT and SOURCES are required")
endif()
set(joined "")
if(KIND STREQUAL "script")
    string(APPEND joined "'use strict';\n(() => {\n")
endif()
foreach(source IN LISTS SOURCES)
    file(READ ${source} text)
    string(APPEND joined "${text}")
    if(NOT text MATCHES "\n$")
        string(APPEND joined "\n")
    endif()
    string(APPEND joined "\n")
endforeach()
if(KIND STREQUAL "script")
    string(APPEND joined "})();\n")
endif()
file(WRITE ${OUT}.tmp "${joined}")
file(RENAME ${OUT}.tmp ${OUT})

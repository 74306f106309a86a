# kelvane_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [LOCK resource])
# One GoogleTest executable, each of its cases registered with CTest. Cases
# sharing a LOCK never run at the same time (e.g. those that move the X pointer).
function(kelvane_test name)
    cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(WIN32)
        # Under Wine each program is one case: a Wine start per case would
        # cost more than the cases themselves.
        kelvane_windows_test(${name} LOCK "${ARG_LOCK}")
        return()
    endif()
    set(lock)
    if(ARG_LOCK)
        set(lock RESOURCE_LOCK ${ARG_LOCK})
    endif()
    # A sanitizer report fails the case that made it, also when CTest is run
    # without ./test.sh; the programs a case starts inherit the setting.
    set(sanitizer_options)
    if(KELVANE_SANITIZE)
        set(sanitizer_options ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ${lock} LABELS "${ARG_LABELS}" ${sanitizer_options})
endfunction()

# kelvane_bench(NAME SOURCES a.cpp LIBS lib1)
# Benchmarks are built with everything else but never run as tests.
function(kelvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# kelvane_private_symbols(IMPORTED_TARGET)
# A program that links WebKitGTK exports none of its symbols. JavaScriptCore
# exports the standard library's inline functions it uses, and the linker
# exports the program's own copies of the same functions (also forced by
# gmodule's -Wl,--export-dynamic in WebKitGTK's flags), which then replace
# the library's: in the test build our copies are sanitizer-instrumented, and
# their vptr checks fail on JavaScriptCore's objects, built without RTTI. Our
# programs load no modules that would need their symbols.
function(kelvane_private_symbols target)
    target_link_options(${target} INTERFACE
        "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/private-symbols.map")
endfunction()

# kelvane-embed runs at build time, so a cross build makes it with the build
# machine's own compiler. KELVANE_EMBED is the command, KELVANE_EMBED_TARGET
# what a step running it depends on.
if(CMAKE_CROSSCOMPILING)
    find_program(KELVANE_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(KELVANE_EMBED ${CMAKE_BINARY_DIR}/host/kelvane-embed)
    add_custom_command(
        OUTPUT ${KELVANE_EMBED}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
        COMMAND ${KELVANE_HOST_CXX} -std=c++23 -O2 -o ${KELVANE_EMBED}
                ${PROJECT_SOURCE_DIR}/tools/embed/embed.cpp
        DEPENDS ${PROJECT_SOURCE_DIR}/tools/embed/embed.cpp
        COMMENT "Building kelvane-embed for the build machine"
        VERBATIM)
    add_custom_target(kelvane-embed-host DEPENDS ${KELVANE_EMBED})
    set(KELVANE_EMBED_TARGET kelvane-embed-host)
else()
    set(KELVANE_EMBED kelvane-embed)
    set(KELVANE_EMBED_TARGET kelvane-embed)
endif()

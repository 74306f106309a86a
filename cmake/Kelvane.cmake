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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${lock} LABELS "${ARG_LABELS}")
endfunction()

# kelvane_bench(NAME SOURCES a.cpp LIBS lib1)
# Benchmarks are built with everything else but never run as tests.
function(kelvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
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

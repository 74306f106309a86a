# kelvane_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [LOCK resource])
# One GoogleTest executable, each of its cases registered with CTest. Cases
# sharing a LOCK never run at the same time (e.g. those that move the X pointer).
function(kelvane_test name)
    cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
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

# kelvane_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [RESOURCE_LOCK r])
# One GoogleTest executable, each of its cases registered with CTest. Cases
# that share a RESOURCE_LOCK never run at the same time (e.g. every test that
# moves the pointer or takes the focus on the one X display of a run).
function(kelvane_test name)
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    set(properties LABELS "${ARG_LABELS}")
    if(ARG_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# kelvane_bench(NAME SOURCES a.cpp LIBS lib1)
# Benchmarks are built with everything else but never run as tests.
function(kelvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

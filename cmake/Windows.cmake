# What the Windows cross build (cmake/mingw-w64.cmake) needs besides the
# sources: the runtime linked in, GoogleTest and nlohmann-json for the target,
# and the Wine prefix the test programs run in.

# The C++ runtime is used as GCC's DLLs, copied beside the programs. Linked in
# statically, GCC 12's libstdc++ clashes with C++23 code: <typeinfo> then
# defines type_info::operator== inline (constexpr), and the library's own
# strong definition in tinfo.o is pulled in with type_info itself, so every
# program that compares types out of line (any Debug build) fails to link.
# The DLL's export cannot clash with the inline copies.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS ${dll_path})
        message(FATAL_ERROR "mingw-w64 runtime ${dll} not found")
    endif()
    file(COPY ${dll_path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
# Windows 10 and later: the interfaces the ports use all exist there.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

# Debian ships GoogleTest's sources; the Linux libraries cannot be linked into
# a Windows program, so it is built here for the target.
if(KELVANE_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# nlohmann-json is header-only; only its own folder is put on the include
# path (the build machine's /usr/include must not be).
set(kelvane_json_include ${CMAKE_BINARY_DIR}/third_party/include)
file(COPY /usr/include/nlohmann DESTINATION ${kelvane_json_include})
# The wire module includes it without naming the package, as on Linux where
# it sits in /usr/include.
include_directories(SYSTEM ${kelvane_json_include})
add_library(kelvane_nlohmann_json INTERFACE)
target_include_directories(kelvane_nlohmann_json SYSTEM INTERFACE ${kelvane_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS kelvane_nlohmann_json)
# find_package(nlohmann_json) in the folders finds this target.
file(WRITE ${CMAKE_BINARY_DIR}/third_party/nlohmann_jsonConfig.cmake
     "# The target nlohmann_json::nlohmann_json is made by cmake/Windows.cmake.\n")
set(nlohmann_json_DIR ${CMAKE_BINARY_DIR}/third_party CACHE PATH "" FORCE)

# The Wine prefix of this build's tests: made afresh by the win_prefix case,
# which every Windows test case requires, and its processes ended at the end.
set(KELVANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(KELVANE_TESTS)
    enable_testing()
    add_test(NAME win_prefix
             COMMAND ${PROJECT_SOURCE_DIR}/tools/wine/prefix.sh create ${KELVANE_WINE_PREFIX})
    add_test(NAME win_prefix_stop
             COMMAND ${PROJECT_SOURCE_DIR}/tools/wine/prefix.sh stop ${KELVANE_WINE_PREFIX})
    set_tests_properties(win_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 400)
    set_tests_properties(win_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60)
endif()

# kelvane_windows_test(NAME [TIMEOUT s] [LOCK resource])
# Runs the Windows program target NAME under Wine as the CTest case win_NAME.
function(kelvane_windows_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;LOCK" "ARGS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_test(NAME win_${name} COMMAND ${name} ${ARG_ARGS})
    set_tests_properties(win_${name} PROPERTIES
        FIXTURES_REQUIRED wine_prefix
        ENVIRONMENT "WINEPREFIX=${KELVANE_WINE_PREFIX};KELVANE_WINE_TIMEOUT=${ARG_TIMEOUT}"
        TIMEOUT ${ARG_TIMEOUT}
        LABELS windows)
    if(ARG_LOCK)
        set_tests_properties(win_${name} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
endfunction()

# The tool's fault table: each case runs the built tool as a child process.
find_package(nlohmann_json 3 REQUIRED)
add_executable(tessivox_fault_tests tool/test_faults.cpp)
target_link_libraries(tessivox_fault_tests PRIVATE PkgConfig::SNDFILE nlohmann_json::nlohmann_json tessivox_warnings
    GTest::gtest_main)
target_compile_definitions(tessivox_fault_tests PRIVATE
    TESSIVOX_TOOL="$<TARGET_FILE:tessivox_tool>"
    TESSIVOX_SAMPLES="${PROJECT_SOURCE_DIR}/samples"
    TESSIVOX_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/fault_scratch")
target_include_directories(tessivox_fault_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(tessivox_fault_tests tessivox_tool)
gtest_discover_tests(tessivox_fault_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED reports)

# Fails write, pwrite, fsync or read after N calls when preloaded into the tool
# (tests only); built without sanitizers, as the tool's own runtime comes after it.
add_library(tessivox_io_fault_shim MODULE tool/io_fault_shim.c)
set_property(TARGET tessivox_io_fault_shim PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra -Werror)
set_property(TARGET tessivox_io_fault_shim PROPERTY LINK_OPTIONS "")
target_link_libraries(tessivox_io_fault_shim PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(tessivox_fault_tests PRIVATE TESSIVOX_FAULT_SHIM="$<TARGET_FILE:tessivox_io_fault_shim>")
add_dependencies(tessivox_fault_tests tessivox_io_fault_shim)

# A finished output whose fsync fails, through a preloaded shim that fails every fsync.
add_library(tessivox_fsync_fails_shim MODULE tool/fsync_fails_shim.c)
add_executable(tessivox_fsync_fault_tests tool/test_fsync_fault.cpp)
target_include_directories(tessivox_fsync_fault_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tessivox_fsync_fault_tests PRIVATE tessivox_warnings GTest::gtest_main)
target_compile_definitions(tessivox_fsync_fault_tests PRIVATE
    TESSIVOX_TOOL="$<TARGET_FILE:tessivox_tool>"
    TESSIVOX_FSYNC_SHIM="$<TARGET_FILE:tessivox_fsync_fails_shim>"
    TESSIVOX_SAMPLES="${PROJECT_SOURCE_DIR}/samples"
    TESSIVOX_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/fsync_scratch")
add_dependencies(tessivox_fsync_fault_tests tessivox_tool tessivox_fsync_fails_shim)
gtest_discover_tests(tessivox_fsync_fault_tests DISCOVERY_TIMEOUT 60)

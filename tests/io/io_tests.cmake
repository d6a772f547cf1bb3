# The stream layer's inputs and outputs, and the tool on DV inside containers.
add_executable(tessivox_io_tests io/test_io.cpp io/test_indexed_input.cpp)
target_include_directories(tessivox_io_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tessivox_io_tests PRIVATE tessivox_stream PkgConfig::SNDFILE tessivox_warnings GTest::gtest_main)
set(mux_dv_path "")
if(TESSIVOX_WITH_AVFORMAT)
    # Container fixtures are muxed at test time from the raw samples.
    add_executable(mux_dv io/mux_dv.cpp)
    target_link_libraries(mux_dv PRIVATE PkgConfig::AVFORMAT)
    add_dependencies(tessivox_io_tests mux_dv)
    set(mux_dv_path $<TARGET_FILE:mux_dv>)
endif()
target_compile_definitions(tessivox_io_tests PRIVATE
    TESSIVOX_SAMPLES="${PROJECT_SOURCE_DIR}/samples"
    TESSIVOX_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/io_scratch"
    TESSIVOX_MUX_DV="${mux_dv_path}")
gtest_discover_tests(tessivox_io_tests DISCOVERY_TIMEOUT 60)

# The sound files as other software reads them (python3's wave, libsndfile,
# ffprobe, sox, mediainfo, ffmpeg, each where installed).
add_executable(tessivox_sound_file_tests io/test_sound_files.cpp)
target_link_libraries(tessivox_sound_file_tests PRIVATE tessivox_stream PkgConfig::SNDFILE PkgConfig::FLAC
    PkgConfig::LIBCRYPTO PkgConfig::EBUR128 tessivox_warnings GTest::gtest_main)
target_include_directories(tessivox_sound_file_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(tessivox_sound_file_tests PRIVATE
    TESSIVOX_SAMPLES="${PROJECT_SOURCE_DIR}/samples"
    TESSIVOX_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/sound_file_scratch")
gtest_discover_tests(tessivox_sound_file_tests DISCOVERY_TIMEOUT 60)

# The tool on the same stream raw and inside each container.
if(TARGET mux_dv AND TARGET tessivox_tool)
    find_package(nlohmann_json 3 REQUIRED)
    add_executable(tessivox_container_tests ${CMAKE_CURRENT_SOURCE_DIR}/tool/test_containers.cpp)
    target_link_libraries(tessivox_container_tests PRIVATE PkgConfig::SNDFILE nlohmann_json::nlohmann_json
        tessivox_warnings GTest::gtest_main)
    target_compile_definitions(tessivox_container_tests PRIVATE
        TESSIVOX_TOOL="$<TARGET_FILE:tessivox_tool>"
        TESSIVOX_MUX_DV="$<TARGET_FILE:mux_dv>"
        TESSIVOX_SAMPLES="${PROJECT_SOURCE_DIR}/samples"
        TESSIVOX_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/container_scratch")
    add_dependencies(tessivox_container_tests tessivox_tool mux_dv)
    gtest_discover_tests(tessivox_container_tests DISCOVERY_TIMEOUT 60 PROPERTIES FIXTURES_REQUIRED reports)
endif()

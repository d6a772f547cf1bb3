# The stream layer's inputs and outputs: DV from raw files, standard input or
# containers (libavformat, optional), sound files (libsndfile), resampling
# (libsoxr), and the temporary-file-and-rename outputs.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(avformat_default ON)
else()
    set(avformat_default OFF)
endif()
option(TESSIVOX_WITH_AVFORMAT "Read DV inside AVI, QuickTime and Matroska through libavformat" ${avformat_default})

pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET GLOBAL soxr)
target_sources(tessivox_stream PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/dv_input.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/audio_file.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/atomic_output.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/background_sync.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/resampler.cpp)
target_link_libraries(tessivox_stream PRIVATE PkgConfig::SNDFILE PkgConfig::SOXR)
if(TESSIVOX_WITH_AVFORMAT)
    pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil)
    # Headers only: dv_input.cpp loads libavformat when it opens a container.
    target_include_directories(tessivox_stream PRIVATE ${AVFORMAT_INCLUDE_DIRS})
    target_link_libraries(tessivox_stream PRIVATE ${CMAKE_DL_LIBS})
    target_compile_definitions(tessivox_stream PRIVATE TESSIVOX_WITH_AVFORMAT=1)
else()
    target_compile_definitions(tessivox_stream PRIVATE TESSIVOX_WITH_AVFORMAT=0)
endif()

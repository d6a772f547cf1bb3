# The suite as Windows programs, run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
# Everything links statically so that Wine needs no MinGW runtime DLLs, and all
# programs sit beside tessivox.dll.
target_sources(tessivox_api_tests PRIVATE win32/dll_api.cpp win32/test_stdcall.cpp)
foreach(t tessivox_kernel_tests tessivox_checkasm tessivox_api_tests tessivox_header_c tessivox_header_cpp)
    target_link_options(${t} PRIVATE -static)
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:tessivox>)
    add_dependencies(${t} tessivox)
endforeach()

set(wine_env "WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix" "WINEDEBUG=-all" "WINEDLLOVERRIDES=winemenubuilder.exe=d")
# Wine's first-run set-up of the prefix, once, before any test that runs under it.
find_program(TESSIVOX_WINEBOOT wineboot REQUIRED)
add_test(NAME win32.wineboot COMMAND ${TESSIVOX_WINEBOOT} --init)
set_tests_properties(win32.wineboot PROPERTIES ENVIRONMENT "${wine_env}" FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME win32.kernels COMMAND tessivox_kernel_tests --gtest_brief=1)
add_test(NAME win32.checkasm COMMAND tessivox_checkasm --gtest_brief=1)
add_test(NAME win32.api COMMAND tessivox_api_tests --gtest_brief=1)
# The header programs link through the import library, as a MinGW host would.
add_test(NAME win32.header.c COMMAND tessivox_header_c)
add_test(NAME win32.header.cpp COMMAND tessivox_header_cpp)
set_tests_properties(win32.kernels win32.checkasm win32.api win32.header.c win32.header.cpp PROPERTIES
    ENVIRONMENT "${wine_env}" FIXTURES_REQUIRED wine)

set(dll_exports _DV_AudioInit@4 _DV_AudioInfo@12 _DV_AudioDec@12 _DV_AudioEnc@12 _DVDecodeAudio@12 _DVEncodeAudio@12)
add_test(NAME win32.exports COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:tessivox> -DOBJDUMP=i686-w64-mingw32-objdump
    "-DEXPECTED=${dll_exports}" -P ${CMAKE_CURRENT_SOURCE_DIR}/check_exports.cmake)

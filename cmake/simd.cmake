# Vector kernel variants. TESSIVOX_SIMD_X86 and TESSIVOX_SIMD_NEON are 0 or 1 in
# every compilation, so `#if TESSIVOX_SIMD_X86` is checked by -Wundef.
# tessivox_simd_sources(target isa files...) adds the files of one instruction
# set (sse2, ssse3, avx2, neon) to a layer with that set's flags; on a build
# without that set the files are left out and the dispatch table keeps the
# scalar kernels.
option(TESSIVOX_SIMD "Build the vector kernel variants, chosen once by the CPU" ON)

set(TESSIVOX_SIMD_X86 0)
set(TESSIVOX_SIMD_NEON 0)
if(TESSIVOX_SIMD)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
        set(TESSIVOX_SIMD_X86 1)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
        set(TESSIVOX_SIMD_NEON 1)
    endif()
endif()
add_compile_definitions(TESSIVOX_SIMD_X86=${TESSIVOX_SIMD_X86} TESSIVOX_SIMD_NEON=${TESSIVOX_SIMD_NEON})

# 32-bit x86 hosts (the Windows DLL) need not have SSE2 and may call with a
# 4-byte aligned stack, so vector files realign it.
set(tessivox_x86_extra "")
if(TESSIVOX_SIMD_X86 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(tessivox_x86_extra -mstackrealign)
endif()
set(tessivox_isa_flags_sse2 -msse2 ${tessivox_x86_extra})
set(tessivox_isa_flags_ssse3 -mssse3 ${tessivox_x86_extra})
set(tessivox_isa_flags_avx2 -mavx2 ${tessivox_x86_extra})
set(tessivox_isa_flags_neon "")

function(tessivox_simd_sources target isa)
    if(isa STREQUAL "neon")
        set(enabled ${TESSIVOX_SIMD_NEON})
    elseif(isa MATCHES "^(sse2|ssse3|avx2)$")
        set(enabled ${TESSIVOX_SIMD_X86})
    else()
        message(FATAL_ERROR "tessivox_simd_sources: unknown instruction set ${isa}")
    endif()
    if(NOT enabled)
        return()
    endif()
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} DIRECTORY ${PROJECT_SOURCE_DIR}
        PROPERTIES COMPILE_OPTIONS "${tessivox_isa_flags_${isa}}")
endfunction()

// The namespaces kernel variants live in, one per instruction set this build
// has: a family header declares its kernels once and stamps the declaration
// into the scalar namespace and each of these.
#pragma once

#if TESSIVOX_SIMD_X86
#define TESSIVOX_IN_ISA_NAMESPACES(decl) \
    namespace sse2 {                     \
    decl                                 \
    }                                    \
    namespace ssse3 {                    \
    decl                                 \
    }                                    \
    namespace avx2 {                     \
    decl                                 \
    }
#elif TESSIVOX_SIMD_NEON
#define TESSIVOX_IN_ISA_NAMESPACES(decl) \
    namespace neon {                     \
    decl                                 \
    }
#else
#define TESSIVOX_IN_ISA_NAMESPACES(decl)
#endif

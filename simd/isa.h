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

// Declares a kernel family, a template over the system with the given static
// members, in the scalar namespace and in each instruction set's.
#define TESSIVOX_FAMILY_DECLARATION(Family, ...) \
    template <class System>                      \
    struct Family {                              \
        __VA_ARGS__                              \
    };                                           \
    TESSIVOX_EXTERN_SYSTEMS(Family)
#define TESSIVOX_KERNEL_FAMILY(Family, ...)         \
    TESSIVOX_FAMILY_DECLARATION(Family, __VA_ARGS__) \
    TESSIVOX_IN_ISA_NAMESPACES(TESSIVOX_FAMILY_DECLARATION(Family, __VA_ARGS__))

// A family's kernel template is instantiated for both systems in each of its
// files (through its *_members.h); the header declares that.
#define TESSIVOX_EXTERN_SYSTEMS(Family)       \
    extern template struct Family<System525>; \
    extern template struct Family<System625>;
#define TESSIVOX_INSTANTIATE_SYSTEMS(Family) \
    template struct Family<System525>;       \
    template struct Family<System625>;

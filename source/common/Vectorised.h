#pragma once

/** Marks a hot kernel to be compiled three times on x86-64: for the baseline instruction set,
    for AVX2 and for AVX-512 (fused multiply-adds are off, see the engine's build, so all three
    round alike). The loader picks the version the processor runs, so the plug-in still loads on
    any x86-64 machine. Sanitizer builds keep one version: their runtimes start after the
    loader's choice would have to run.
*/
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define VORNELO_SANITIZED 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VORNELO_SANITIZED 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(VORNELO_SANITIZED)
 #define VORNELO_VECTORISED __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define VORNELO_VECTORISED
#endif

/** For the helpers of such kernels: they must be compiled into each version of the kernels that
    call them, not once for the baseline instruction set, so they are always inlined.
*/
#if defined(__GNUC__) || defined(__clang__)
 #define VORNELO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define VORNELO_ALWAYS_INLINE inline
#endif

#if defined(__has_builtin)
 #if __has_builtin(__builtin_shufflevector)
  #define VORNELO_SHUFFLES 1
 #endif
#endif

/** Four floats as one value. */
using Quad = float __attribute__ ((vector_size (16)));

/** Turns a four-by-four tile held as four rows (a, b, c, d) into its four columns, in registers
    where the compiler offers vector shuffles; otherwise, element by element.
*/
VORNELO_ALWAYS_INLINE void transposeQuads (Quad& a, Quad& b, Quad& c, Quad& d) noexcept
{
#if defined(VORNELO_SHUFFLES)
    const Quad ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
    const Quad ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Quad cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
    const Quad cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
#else
    const Quad rows[] = { a, b, c, d };
    Quad* columns[] = { &a, &b, &c, &d };

    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            (*columns[column])[row] = rows[row][column];
#endif
}

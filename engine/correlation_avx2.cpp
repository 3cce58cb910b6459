// Compiled with -mavx2 -mfma: call only after cpuHasUsableAvx2(). Include nothing here that
// brings inline or template code (the standard library included), so that no AVX instruction
// can leak into code shared with the other units.
#include "engine/correlation.h"

#include <immintrin.h>

namespace kv {

namespace {


// Adds the upper half to the lower, then folds four lanes to two and two to one: lanes 1 .. 8 give
// 6, 8, 10, 12, then 16, 20, then 36.
float horizontalSum(__m256 v) noexcept
{
    __m128 sum = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    return _mm_cvtss_f32(_mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1)));
}

// Lane i of the result is the sum of all lanes of input i.
__m256 sumLanes(__m256 v0, __m256 v1, __m256 v2, __m256 v3, __m256 v4, __m256 v5, __m256 v6,
                __m256 v7) noexcept
{
    // hadd adds neighbours only within each 128-bit half, so after two rounds the lower half of
    // low has the sums of lanes 0 .. 3 of v0 .. v3, and its upper half those of lanes 4 .. 7.
    const __m256 low = _mm256_hadd_ps(_mm256_hadd_ps(v0, v1), _mm256_hadd_ps(v2, v3));
    const __m256 high = _mm256_hadd_ps(_mm256_hadd_ps(v4, v5), _mm256_hadd_ps(v6, v7));
    // 0x20 joins the two lower halves and 0x31 the two upper ones. Both results are then in the
    // order v0 .. v7, and adding them completes each total.
    return _mm256_add_ps(_mm256_permute2f128_ps(low, high, 0x20),
                         _mm256_permute2f128_ps(low, high, 0x31));
}

float windowEnergy(const float* w, int length) noexcept
{
    // Length 20 gives 16, which leaves four samples to the scalar loop.
    const int vectorEnd = length & ~7;
    __m256 e = _mm256_setzero_ps();
    for (int n = 0; n < vectorEnd; n += 8) {
        const __m256 v = _mm256_loadu_ps(w + n);
        // The fused step rounds once instead of twice, one reason the last bits can differ from
        // the SSE sums.
        e = _mm256_fmadd_ps(v, v, e);
    }
    float sum = horizontalSum(e);
    for (int n = vectorEnd; n < length; ++n) sum += w[n] * w[n];
    return sum;
}

} // namespace

// Walks the lag pairs as correlationPairsSse does, eight samples a step. firstPair must be even so
// that a pair takes the same branch however the range is split: the lone last pair is reduced by
// horizontalSum, which adds lanes in another order than sumLanes, so a pair that changed branch
// could change in its last bits.
void correlationPairsAvx2(const float* x, int start, int length, int maxLag, int firstPair, int endPair, float* f,
                         float* leftEnergy, float* rightEnergy) noexcept
{
    const int pairCount = maxLag / 2 + 1;
    const int vectorEnd = length & ~7;

    int k = firstPair;
    for (; k + 1 < pairCount && k < endPair; k += 2) {
        const float* a0 = x + start - k;
        const float* a1 = a0 - 1;
        const float* b0 = x + start + k;
        const float* b1 = b0 + 1;
        const float* b2 = b0 + 2;
        __m256 f0 = _mm256_setzero_ps(), f1 = f0, f2 = f0, f3 = f0;
        __m256 ea0 = f0, ea1 = f0, eb0 = f0, eb1 = f0;
        for (int n = 0; n < vectorEnd; n += 8) {
            // The five windows start one sample apart or at arbitrary offsets, so they cannot all
            // be aligned and need unaligned loads.
            const __m256 va0 = _mm256_loadu_ps(a0 + n);
            const __m256 va1 = _mm256_loadu_ps(a1 + n);
            const __m256 vb0 = _mm256_loadu_ps(b0 + n);
            const __m256 vb1 = _mm256_loadu_ps(b1 + n);
            const __m256 vb2 = _mm256_loadu_ps(b2 + n);
            f0 = _mm256_fmadd_ps(va0, vb0, f0);
            f1 = _mm256_fmadd_ps(va0, vb1, f1);
            f2 = _mm256_fmadd_ps(va1, vb1, f2);
            f3 = _mm256_fmadd_ps(va1, vb2, f3);
            ea0 = _mm256_fmadd_ps(va0, va0, ea0);
            ea1 = _mm256_fmadd_ps(va1, va1, ea1);
            eb0 = _mm256_fmadd_ps(vb0, vb0, eb0);
            eb1 = _mm256_fmadd_ps(vb1, vb1, eb1);
        }
        // _mm256_store_ps faults on an address that is not a multiple of 32. The entries follow
        // the argument order of sumLanes: four products, two left energies, two right energies.
        alignas(32) float s[8];
        _mm256_store_ps(s, sumLanes(f0, f1, f2, f3, ea0, ea1, eb0, eb1));
        for (int n = vectorEnd; n < length; ++n) {
            s[0] += a0[n] * b0[n];
            s[1] += a0[n] * b1[n];
            s[2] += a1[n] * b1[n];
            s[3] += a1[n] * b2[n];
            s[4] += a0[n] * a0[n];
            s[5] += a1[n] * a1[n];
            s[6] += b0[n] * b0[n];
            s[7] += b1[n] * b1[n];
        }
        f[2 * k] = s[0];
        f[2 * k + 1] = s[1];
        f[2 * k + 2] = s[2];
        f[2 * k + 3] = s[3];
        leftEnergy[k] = s[4];
        leftEnergy[k + 1] = s[5];
        rightEnergy[k] = s[6];
        rightEnergy[k + 1] = s[7];
    }
    // maxLag 292 gives 147 pairs, so pair 146 is done here for lags 292 and 293; maxLag 318 gives
    // 160 pairs and skips this block.
    if (k + 1 == pairCount && k < endPair) {
        const float* a0 = x + start - k;
        const float* b0 = x + start + k;
        const float* b1 = b0 + 1;
        __m256 f0 = _mm256_setzero_ps(), f1 = f0, ea0 = f0, eb0 = f0;
        for (int n = 0; n < vectorEnd; n += 8) {
            const __m256 va0 = _mm256_loadu_ps(a0 + n);
            const __m256 vb0 = _mm256_loadu_ps(b0 + n);
            const __m256 vb1 = _mm256_loadu_ps(b1 + n);
            f0 = _mm256_fmadd_ps(va0, vb0, f0);
            f1 = _mm256_fmadd_ps(va0, vb1, f1);
            ea0 = _mm256_fmadd_ps(va0, va0, ea0);
            eb0 = _mm256_fmadd_ps(vb0, vb0, eb0);
        }
        float s[4] = {horizontalSum(f0), horizontalSum(f1), horizontalSum(ea0), horizontalSum(eb0)};
        for (int n = vectorEnd; n < length; ++n) {
            s[0] += a0[n] * b0[n];
            s[1] += a0[n] * b1[n];
            s[2] += a0[n] * a0[n];
            s[3] += b0[n] * b0[n];
        }
        f[2 * k] = s[0];
        f[2 * k + 1] = s[1];
        leftEnergy[k] = s[2];
        rightEnergy[k] = s[3];
    }
    // Runs only in a call whose endPair is pairCount. A caller that stops earlier has no
    // rightEnergy[pairCount], which only the last odd lag needs.
    if (endPair == pairCount) rightEnergy[pairCount] = windowEnergy(x + start + pairCount, length);
}

// GCC would contract the multiplies and adds into FMAs and change the sums' rounding; clang
// contracts only within one expression, which the intrinsics never are.
#if defined(__clang__)
#define KV_UNFUSED
#else
// Affects just the function that carries it; the explicit fmadd intrinsics in the pair kernel stay
// fused.
#define KV_UNFUSED __attribute__((optimize("fp-contract=off")))
#endif

// Applies two four-tap filters at each position of second and accumulates the residual times the v
// result, and the square of the v result. It reads second from one sample before its start to two
// samples past the last position processed.
KV_UNFUSED int refinementStepsAvx2(const float* first, const float* second, int length, const double* w,
                                   const double* v, double* t, double* o) noexcept
{
    const __m256d w0 = _mm256_set1_pd(w[0]), w1 = _mm256_set1_pd(w[1]), w2 = _mm256_set1_pd(w[2]), w3 = _mm256_set1_pd(w[3]);
    const __m256d v0 = _mm256_set1_pd(v[0]), v1 = _mm256_set1_pd(v[1]), v2 = _mm256_set1_pd(v[2]), v3 = _mm256_set1_pd(v[3]);
    // The sums continue from what t and o already hold, so the caller must set both lanes of each
    // first.
    __m128d tSum = _mm_loadu_pd(t);
    __m128d oSum = _mm_loadu_pd(o);
    int n = 0;
    for (; n + 4 <= length; n += 4) {
        // Lane j of x0 .. x3 holds the four taps for position n + j. The samples widen to double
        // before any arithmetic.
        const __m256d x0 = _mm256_cvtps_pd(_mm_loadu_ps(second + n - 1));
        const __m256d x1 = _mm256_cvtps_pd(_mm_loadu_ps(second + n));
        const __m256d x2 = _mm256_cvtps_pd(_mm_loadu_ps(second + n + 1));
        const __m256d x3 = _mm256_cvtps_pd(_mm_loadu_ps(second + n + 2));
        // The grouping (0 + 1) + (2 + 3) is part of the result: another order of additions would
        // round differently and break the bit-for-bit match with the two-sample steps.
        const __m256d b = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(w0, x0), _mm256_mul_pd(w1, x1)),
                                        _mm256_add_pd(_mm256_mul_pd(w2, x2), _mm256_mul_pd(w3, x3)));
        const __m256d slope = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(v0, x0), _mm256_mul_pd(v1, x1)),
                                            _mm256_add_pd(_mm256_mul_pd(v2, x2), _mm256_mul_pd(v3, x3)));
        const __m256d error = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(first + n)), b), slope);
        const __m256d power = _mm256_mul_pd(slope, slope);
        // The lower half goes in before the upper, as two successive two-sample steps would add
        // them. Adding the halves to each other first would change the rounding.
        tSum = _mm_add_pd(tSum, _mm256_castpd256_pd128(error));
        tSum = _mm_add_pd(tSum, _mm256_extractf128_pd(error, 1));
        oSum = _mm_add_pd(oSum, _mm256_castpd256_pd128(power));
        oSum = _mm_add_pd(oSum, _mm256_extractf128_pd(power, 1));
    }
    _mm_storeu_pd(t, tSum);
    _mm_storeu_pd(o, oSum);
    // Length 10 returns 8: samples 8 and 9 are left to the caller, and t and o each still hold two
    // partial sums.
    return n;
}

} // namespace kv

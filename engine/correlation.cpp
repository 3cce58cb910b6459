/*
 * Sums windowed products and energies four floats at a time with SSE, and turns the per-pair
 * energies of either kernel into g. Both whole-range functions go through sumsOfAllPairs, which
 * hands every lag pair to one kernel, keeps the energies in stack arrays and adds them up
 * afterwards. The kernel takes two pairs a step, then a lone last pair, then the one right window
 * that no pair covers.
 */
#include "engine/correlation.h"

#include <xmmintrin.h>

namespace kv {

namespace {


float horizontalSum(__m128 v) noexcept
{
    // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0: 1, 2, 3, 4 becomes 4,
    // 6 and then 10.
    const __m128 high = _mm_movehl_ps(v, v);
    const __m128 pair = _mm_add_ps(v, high);
    return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

// The four lanes of each of a, b, c, d summed into one vector.
__m128 sumLanes(__m128 a, __m128 b, __m128 c, __m128 d) noexcept
{
    // After the transpose a holds lane 0 of each input, b lane 1 and so on, so adding the
    // registers leaves one input's total in each lane.
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d));
}

float windowEnergy(const float* w, int length) noexcept
{
    // Rounds down to a multiple of four: length 10 gives 8, and samples 8 and 9 go to the scalar
    // loop.
    const int vectorEnd = length & ~3;
    __m128 e = _mm_setzero_ps();
    for (int n = 0; n < vectorEnd; n += 4) {
        const __m128 v = _mm_loadu_ps(w + n);
        e = _mm_add_ps(e, _mm_mul_ps(v, v));
    }
    float sum = horizontalSum(e);
    for (int n = vectorEnd; n < length; ++n) sum += w[n] * w[n];
    return sum;
}

} // namespace

void correlationPairsSse(const float* x, int start, int length, int maxLag, int firstPair, int endPair, float* f,
                         float* leftEnergy, float* rightEnergy) noexcept
{
    const int pairCount = maxLag / 2 + 1;
    const int vectorEnd = length & ~3;

    int k = firstPair;
    // A step writes pairs k and k + 1, so both must exist. With an odd endPair below pairCount the
    // last step also fills pair endPair.
    for (; k + 1 < pairCount && k < endPair; k += 2) {
        // Each pair moves the left window one sample back and the right one sample on, so b0 - a0
        // is 2k. Then a0 with b1 is lag 2k + 1, a1 with b1 lag 2k + 2, and a1 with b2 lag 2k + 3.
        const float* a0 = x + start - k;
        const float* a1 = a0 - 1;
        const float* b0 = x + start + k;
        const float* b1 = b0 + 1;
        const float* b2 = b0 + 2;
        __m128 f0 = _mm_setzero_ps(), f1 = f0, f2 = f0, f3 = f0;
        __m128 ea0 = f0, ea1 = f0, eb0 = f0, eb1 = f0;
        for (int n = 0; n < vectorEnd; n += 4) {
            const __m128 va0 = _mm_loadu_ps(a0 + n);
            const __m128 va1 = _mm_loadu_ps(a1 + n);
            const __m128 vb0 = _mm_loadu_ps(b0 + n);
            const __m128 vb1 = _mm_loadu_ps(b1 + n);
            const __m128 vb2 = _mm_loadu_ps(b2 + n);
            f0 = _mm_add_ps(f0, _mm_mul_ps(va0, vb0));
            f1 = _mm_add_ps(f1, _mm_mul_ps(va0, vb1));
            f2 = _mm_add_ps(f2, _mm_mul_ps(va1, vb1));
            f3 = _mm_add_ps(f3, _mm_mul_ps(va1, vb2));
            ea0 = _mm_add_ps(ea0, _mm_mul_ps(va0, va0));
            ea1 = _mm_add_ps(ea1, _mm_mul_ps(va1, va1));
            eb0 = _mm_add_ps(eb0, _mm_mul_ps(vb0, vb0));
            eb1 = _mm_add_ps(eb1, _mm_mul_ps(vb1, vb1));
        }
        alignas(16) float s[8];
        _mm_store_ps(s, sumLanes(f0, f1, f2, f3));
        _mm_store_ps(s + 4, sumLanes(ea0, ea1, eb0, eb1));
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
        // The energy of b2's window is not summed here: it is rightEnergy[k + 2], filled by the
        // next step or by the closing windowEnergy call.
        rightEnergy[k] = s[6];
        rightEnergy[k + 1] = s[7];
    }
    // An odd pairCount leaves one pair over: maxLag 8 gives 5 pairs, taken as 0-1, 2-3 and then 4
    // here. A full step would write f[10] and f[11], beyond the maxLag + 2 entries.
    if (k + 1 == pairCount && k < endPair) {
        const float* a0 = x + start - k;
        const float* b0 = x + start + k;
        const float* b1 = b0 + 1;
        __m128 f0 = _mm_setzero_ps(), f1 = f0, ea0 = f0, eb0 = f0;
        for (int n = 0; n < vectorEnd; n += 4) {
            const __m128 va0 = _mm_loadu_ps(a0 + n);
            const __m128 vb0 = _mm_loadu_ps(b0 + n);
            const __m128 vb1 = _mm_loadu_ps(b1 + n);
            f0 = _mm_add_ps(f0, _mm_mul_ps(va0, vb0));
            f1 = _mm_add_ps(f1, _mm_mul_ps(va0, vb1));
            ea0 = _mm_add_ps(ea0, _mm_mul_ps(va0, va0));
            eb0 = _mm_add_ps(eb0, _mm_mul_ps(vb0, vb0));
        }
        alignas(16) float s[4];
        _mm_store_ps(s, sumLanes(f0, f1, ea0, eb0));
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
    // The last odd lag pairs its left window with a right window one sample beyond the last pair's
    // own.
    if (endPair == pairCount) rightEnergy[pairCount] = windowEnergy(x + start + pairCount, length);
}

namespace {

using CorrelationPairs = void (*)(const float*, int, int, int, int, int, float*, float*, float*) noexcept;

void sumsOfAllPairs(CorrelationPairs pairs, const float* x, int start, int length, int maxLag, float* f, float* g) noexcept
{
    const int pairCount = maxLag / 2 + 1;
    // The extra entry holds rightEnergy[pairCount]. The size is fixed, so a maxLag above
    // kMaxCorrelationLag would overrun both arrays.
    float leftEnergy[kMaxCorrelationPairs + 1];
    float rightEnergy[kMaxCorrelationPairs + 1];
    pairs(x, start, length, maxLag, 0, pairCount, f, leftEnergy, rightEnergy);
    for (int k = 0; k < pairCount; ++k) {
        g[2 * k] = leftEnergy[k] + rightEnergy[k];
        g[2 * k + 1] = leftEnergy[k] + rightEnergy[k + 1];
    }
}

} // namespace

void correlationSumsSse(const float* x, int start, int length, int maxLag, float* f, float* g) noexcept
{
    sumsOfAllPairs(correlationPairsSse, x, start, length, maxLag, f, g);
}

// No processor check happens here; without AVX2 and FMA the kernel would hit illegal instructions.
void correlationSumsAvx2(const float* x, int start, int length, int maxLag, float* f, float* g) noexcept
{
    sumsOfAllPairs(correlationPairsAvx2, x, start, length, maxLag, f, g);
}

} // namespace kv

/*
 * Runs the shared block templates with each 16-sample row split over two 128-bit registers. Most
 * helpers treat the halves alike; shifting carries samples from the high half into the low one,
 * and counters and sums fold both halves into one register. The resulting medians and sums equal
 * the scalar ones as long as samples stay within 0 .. 4095.
 */
#include "analysis/noise_model_kernels_x86.h"

#include <emmintrin.h>

namespace noisemodel {
namespace {

// A row of a block in two halves: samples 0 .. 7 and 8 .. 15.
struct Lanes {
    __m128i low, high;
    struct Counter {
        __m128i value = _mm_setzero_si128();
    };
    struct Sum {
        __m128i value = _mm_setzero_si128();
    };

    static Lanes load(const uint16_t* p)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))};
    }
};

Lanes add(const Lanes& a, const Lanes& b)
{
    return {_mm_add_epi16(a.low, b.low), _mm_add_epi16(a.high, b.high)};
}

Lanes subtract(const Lanes& a, const Lanes& b)
{
    return {_mm_sub_epi16(a.low, b.low), _mm_sub_epi16(a.high, b.high)};
}

// SSE2 has no 16-bit absolute value, so the larger of v and -v is taken. -32768 would stay
// negative, but differences here reach only 32760 in size.
Lanes magnitude(const Lanes& v)
{
    const __m128i zero = _mm_setzero_si128();
    return {_mm_max_epi16(v.low, _mm_sub_epi16(zero, v.low)),
            _mm_max_epi16(v.high, _mm_sub_epi16(zero, v.high))};
}

Lanes max(const Lanes& a, const Lanes& b)
{
    return {_mm_max_epi16(a.low, b.low), _mm_max_epi16(a.high, b.high)};
}

// The low half's vacated top lanes are filled from the bottom of the high half. With n = 2, lanes
// 6 and 7 receive samples 8 and 9, and lanes 14 and 15 become 0.
template <int n> Lanes shifted(const Lanes& r)
{
    return {_mm_or_si128(_mm_srli_si128(r.low, 2 * n), _mm_slli_si128(r.high, 16 - 2 * n)),
            _mm_srli_si128(r.high, 2 * n)};
}

Lanes padded(const Lanes& r, int lanes)
{
    const __m128i mask = lanes == 1 ? _mm_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0)
                                    : _mm_set_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    return {r.low, _mm_or_si128(r.high, mask)};
}

// Counter lane i collects samples i and i + 8, so 15 rows can raise it to 30 at most.
void above(Lanes::Counter& counter, const Lanes& r, int16_t bound)
{
    const __m128i b = _mm_set1_epi16(bound);
    counter.value = _mm_sub_epi16(_mm_sub_epi16(counter.value, _mm_cmpgt_epi16(r.low, b)),
                                  _mm_cmpgt_epi16(r.high, b));
}

// Declared early because the counter overload calls it before its definition.
int total(const Lanes::Sum& sum);

int total(const Lanes::Counter& counter)
{
    return total(Lanes::Sum{_mm_madd_epi16(counter.value, _mm_set1_epi16(1))});
}

int largest(const Lanes& r)
{
    __m128i m = _mm_max_epi16(r.low, r.high);
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    return _mm_cvtsi128_si32(m) & 0xFFFF;
}

// Samples below 2^15 summed in 32-bit lanes.
void accumulate(Lanes::Sum& sum, const Lanes& r)
{
    // The halves are added in 16 bits and then read as signed, so two samples eight apart must
    // total less than 2^15; 4095 + 4095 = 8190 does.
    sum.value =
        _mm_add_epi32(sum.value, _mm_madd_epi16(_mm_add_epi16(r.low, r.high), _mm_set1_epi16(1)));
}

int total(const Lanes::Sum& sum)
{
    __m128i s = _mm_add_epi32(sum.value, _mm_srli_si128(sum.value, 8));
    s = _mm_add_epi32(s, _mm_srli_si128(s, 4));
    return _mm_cvtsi128_si32(s);
}

} // namespace
} // namespace noisemodel

void installNoiseModelKernelsSse2(NoiseModelKernels& kernels)
{
    kernels.blockMediansRow = noisemodel::blockMediansRow<noisemodel::Lanes>;
    kernels.blockSumsRow = noisemodel::blockSumsRow<noisemodel::Lanes>;
}

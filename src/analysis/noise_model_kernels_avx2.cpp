/*
 * Runs the shared block templates with a whole 16-sample row in one 256-bit register. Rows are
 * loaded, differenced against shifted copies, made absolute and padded; the median search then
 * repeatedly counts lanes above a bound and adds up the counts. The templates find these helpers
 * through the namespace of Lanes, so they have to stay beside it.
 */
#include "analysis/noise_model_kernels_x86.h"

#include <immintrin.h>

namespace noisemodel {
namespace {

// A row of a block in one register.
struct Lanes {
    // Lanes are signed 16-bit. With samples up to 4095 the widest value is a coarse difference, 2
    // * 16380 = 32760, which still fits.
    __m256i v;
    struct Counter {
        __m256i value = _mm256_setzero_si256();
    };
    struct Sum {
        __m256i value = _mm256_setzero_si256();
    };

    static Lanes load(const uint16_t* p)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
};

Lanes add(const Lanes& a, const Lanes& b)
{
    return {_mm256_add_epi16(a.v, b.v)};
}

Lanes subtract(const Lanes& a, const Lanes& b)
{
    return {_mm256_sub_epi16(a.v, b.v)};
}

Lanes magnitude(const Lanes& r)
{
    return {_mm256_abs_epi16(r.v)};
}

Lanes max(const Lanes& a, const Lanes& b)
{
    return {_mm256_max_epi16(a.v, b.v)};
}

// alignr shifts inside each 128-bit half only, so the permute first builds (high half, zero) to
// feed it. With n = 1, lane 7 receives sample 8 and lane 15 receives 0.
template <int n> Lanes shifted(const Lanes& r)
{
    return {_mm256_alignr_epi8(_mm256_permute2x128_si256(r.v, r.v, 0x81), r.v, 2 * n)};
}

// Has to follow magnitude(), which would turn -1 into 1. Any count other than 1 pads three lanes.
Lanes padded(const Lanes& r, int lanes)
{
    const __m256i mask = lanes == 1
                             ? _mm256_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
                             : _mm256_set_epi16(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return {_mm256_or_si256(r.v, mask)};
}

// A true comparison is -1, so subtracting it counts up by one.
void above(Lanes::Counter& counter, const Lanes& r, int16_t bound)
{
    counter.value =
        _mm256_sub_epi16(counter.value, _mm256_cmpgt_epi16(r.v, _mm256_set1_epi16(bound)));
}

int total(const Lanes::Sum& sum);

int total(const Lanes::Counter& counter)
{
    return total(Lanes::Sum{_mm256_madd_epi16(counter.value, _mm256_set1_epi16(1))});
}

int largest(const Lanes& r)
{
    __m128i m = _mm_max_epi16(_mm256_castsi256_si128(r.v), _mm256_extracti128_si256(r.v, 1));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    // The mask drops lane 1, which shares the 32-bit result with lane 0.
    return _mm_cvtsi128_si32(m) & 0xFFFF;
}

// Samples below 2^15 summed in 32-bit lanes.
void accumulate(Lanes::Sum& sum, const Lanes& r)
{
    sum.value = _mm256_add_epi32(sum.value, _mm256_madd_epi16(r.v, _mm256_set1_epi16(1)));
}

int total(const Lanes::Sum& sum)
{
    __m128i s =
        _mm_add_epi32(_mm256_castsi256_si128(sum.value), _mm256_extracti128_si256(sum.value, 1));
    s = _mm_add_epi32(s, _mm_srli_si128(s, 8));
    s = _mm_add_epi32(s, _mm_srli_si128(s, 4));
    return _mm_cvtsi128_si32(s);
}

} // namespace
} // namespace noisemodel

void installNoiseModelKernelsAvx2(NoiseModelKernels& kernels)
{
    kernels.blockMediansRow = noisemodel::blockMediansRow<noisemodel::Lanes>;
    kernels.blockSumsRow = noisemodel::blockSumsRow<noisemodel::Lanes>;
}

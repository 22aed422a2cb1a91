/*
 * Gives templated kernels one set of lane operations carried out on 256-bit registers. Values
 * enter through the loads, are worked on as 16-bit lanes, and go out through the store functions;
 * where 16 bits are too few, they pass through Wide or Int32 and are narrowed again. The structs
 * hold nothing but registers and the free functions take and return them by value or write through
 * a pointer, so no state is kept between calls. Overloads are picked by operand type, which lets
 * the same kernel text compile for the 128-bit types too. Wide values keep the unpack order, so
 * they must be narrowed by the in-lane packs here before their lanes count as consecutive.
 */
#pragma once
// The 256-bit lanes of the x86 kernels (see cpu/lanes.h). Most instructions
// work within each 128-bit half; where a step needs the lanes in order across
// the halves, its comment says how they are put back. Lanes256::Half is the
// 128-bit vocabulary, built here with the AVX2 flags.
#include "cpu/lanes_sse.h"

#include <immintrin.h>

namespace simd {
namespace {

// Sixteen lanes in one register.
struct Lanes256 {
    __m256i v;

    // Sixteen 32-bit lanes: 0 .. 3 and 8 .. 11 in low, 4 .. 7 and 12 .. 15
    // in high.
    struct Wide {
        __m256i low, high;
        static Wide splat(int32_t value)
        {
            return {_mm256_set1_epi32(value), _mm256_set1_epi32(value)};
        }
    };

    // Eight 32-bit lanes in one register.
    struct Int32 {
        __m256i v;
        static constexpr int32_t kCount = 8;
        static Int32 load(const void* p)
        {
            return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
        }
        static Int32 splat(int32_t value) { return {_mm256_set1_epi32(value)}; }
        static Int32 zero() { return {_mm256_setzero_si256()}; }
    };

    // Four lanes of double precision in one register.
    struct Doubles {
        __m256d v;
        static Doubles splat(double value) { return {_mm256_set1_pd(value)}; }
        static Doubles broadcast(const double* p) { return {_mm256_broadcast_sd(p)}; }
        static Doubles of(const Lanes128::Int32& a) { return {_mm256_cvtepi32_pd(a.v)}; }
    };

    using Half = Lanes128;

    static constexpr int32_t kCount = 16;
    // Named as the level for blocks too short for a step of sixteen lanes; it is one level down,
    // not Scalar as in Lanes128.
    static constexpr SimdLevel kRest = SimdLevel::SSE41;
    static constexpr bool kShufflesBytes = true;

    // Reads 32 bytes; p needs no alignment, here or in the other loads and stores of this
    // vocabulary.
    static Lanes256 load(const void* p)
    {
        return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
    }
    static Lanes256 splat(int16_t value) { return {_mm256_set1_epi16(value)}; }
    static Lanes256 zero() { return {_mm256_setzero_si256()}; }
    // Both halves get the same 16 bytes because shuffleBytes can only look up within its own half;
    // a table loaded once this way serves all 32 indices.
    static Lanes256 broadcast(const uint8_t* p)
    {
        return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    }
    // Reads 16 bytes and zero-extends them across the whole register, so lanes 0 .. 15 are in
    // memory order and need no permute.
    static Lanes256 loadBytes(const uint8_t* p)
    {
        return {_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    }
    // Each value in the low and the high half of a 32-bit lane.
    static Lanes256 loadDoubled(const int16_t* p)
    {
        // The extension must be unsigned although the values are signed: -2 becomes 0x0000FFFE,
        // and the OR below gives 0xFFFEFFFE, two lanes of -2. Sign extension would leave 0xFFFF in
        // the upper lane whatever the negative value was.
        const __m256i v =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        return {_mm256_or_si256(v, _mm256_slli_epi32(v, 16))};
    }
};

inline void store(void* p, const Lanes256& a)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), a.v);
}

// Packing the two extracted halves as 128-bit operands keeps the lanes in order. The pack reads
// lanes as signed and saturates: 300 is stored as 255, -5 as 0.
inline void storeBytes(uint8_t* p, const Lanes256& a)
{
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(p),
        _mm_packus_epi16(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1)));
}

// Lanes256 0 .. 3, 8 .. 11 in the low half, then 4 .. 7, 12 .. 15, so that
// each half's unpack takes eight lanes in order.
inline void storeDoubled(uint16_t* p, const Lanes256& a)
{
    // 0xD8 picks the 64-bit quarters 0, 2, 1, 3, swapping the middle two. Without it the first
    // store would hold lanes 0 .. 3 and 8 .. 11 doubled instead of 0 .. 7.
    const __m256i v = _mm256_permute4x64_epi64(a.v, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_unpacklo_epi16(v, v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), _mm256_unpackhi_epi16(v, v));
}

inline Lanes256 add(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_add_epi16(a.v, b.v)};
}

inline Lanes256 subtract(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_sub_epi16(a.v, b.v)};
}

inline Lanes256 addSaturated(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_adds_epi16(a.v, b.v)};
}

// A lane where b is at least a gives 0 instead of wrapping: 5 - 9 is 0, 9 - 5 is 4.
inline Lanes256 subtractUnsigned(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_subs_epu16(a.v, b.v)};
}

// -32768 has no positive counterpart in 16 bits and comes back unchanged.
inline Lanes256 magnitude(const Lanes256& a)
{
    return {_mm256_abs_epi16(a.v)};
}

inline Lanes256 minimum(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_min_epi16(a.v, b.v)};
}

inline Lanes256 lesser(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_min_epu16(a.v, b.v)};
}

// Lanes that hold give -1 (all bits set), the others 0, ready for bitAnd and andNot. The
// comparison is signed, so a lane of 40000 counts as -25536; lesser, by contrast, compares
// unsigned.
inline Lanes256 greater(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_cmpgt_epi16(a.v, b.v)};
}

inline Lanes256 bitAnd(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_and_si256(a.v, b.v)};
}

inline Lanes256 bitOr(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_or_si256(a.v, b.v)};
}

inline Lanes256 andNot(const Lanes256& mask, const Lanes256& a)
{
    return {_mm256_andnot_si256(mask.v, a.v)};
}

template <int n> Lanes256 shiftLeft(const Lanes256& a)
{
    return {_mm256_slli_epi16(a.v, n)};
}

template <int n> Lanes256 shiftRight(const Lanes256& a)
{
    return {_mm256_srli_epi16(a.v, n)};
}

// For a count known only at run time, the same for all lanes. A count above 15 clears every lane.
inline Lanes256 shiftRight(const Lanes256& a, int count)
{
    return {_mm256_srl_epi16(a.v, _mm_cvtsi32_si128(count))};
}

inline Lanes256 lowProduct(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_mullo_epi16(a.v, b.v)};
}

inline Lanes256 highProduct(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_mulhi_epu16(a.v, b.v)};
}

// Rounds halves upward: with w = 16384 (one half), d = 101 gives (1654784 + 16384) >> 15 = 51. The
// one product that does not fit is -32768 * -32768, which wraps to -32768.
inline Lanes256 roundingProduct(const Lanes256& d, const Lanes256& w)
{
    return {_mm256_mulhrs_epi16(d.v, w.v)};
}

// The halves' sums come out as a's low, b's low, a's high, b's high; the
// 64-bit permute puts them in order.
inline Lanes256 pairSums(const Lanes256& a, const Lanes256& b)
{
    // The horizontal add wraps on overflow, while the SSE2 form of this step saturates; the levels
    // agree only while each sum fits in 16 signed bits.
    return {_mm256_permute4x64_epi64(_mm256_hadd_epi16(a.v, b.v), 0xD8)};
}

// The low four bits of an index byte choose a byte of the same half of the table; an index byte
// with its top bit set gives 0.
inline Lanes256 shuffleBytes(const Lanes256& table, const Lanes256& indices)
{
    return {_mm256_shuffle_epi8(table.v, indices.v)};
}

// Unpacking with zero extends without sign, so a lane of -1 becomes 65535.
inline Lanes256::Wide widened(const Lanes256& a)
{
    return {_mm256_unpacklo_epi16(a.v, _mm256_setzero_si256()),
            _mm256_unpackhi_epi16(a.v, _mm256_setzero_si256())};
}

// Joins the results of lowProduct and highProduct into full unsigned products: 300 * 300 gives low
// 24464 and high 1, and 24464 + 65536 = 90000.
inline Lanes256::Wide interleaved(const Lanes256& low, const Lanes256& high)
{
    return {_mm256_unpacklo_epi16(low.v, high.v), _mm256_unpackhi_epi16(low.v, high.v)};
}

// Interleaving a0 with a1 and v0 with v1 puts the two factors of each product at the same
// position, so one multiply-add forms both products and their sum. All factors are read as signed
// 16-bit values.
inline Lanes256::Wide pairProducts(const Lanes256& a0, const Lanes256& v0, const Lanes256& a1,
                                   const Lanes256& v1)
{
    return {
        _mm256_madd_epi16(_mm256_unpacklo_epi16(a0.v, a1.v), _mm256_unpacklo_epi16(v0.v, v1.v)),
        _mm256_madd_epi16(_mm256_unpackhi_epi16(a0.v, a1.v), _mm256_unpackhi_epi16(v0.v, v1.v))};
}

inline Lanes256::Wide add(const Lanes256::Wide& a, const Lanes256::Wide& b)
{
    return {_mm256_add_epi32(a.low, b.low), _mm256_add_epi32(a.high, b.high)};
}

template <int n> Lanes256::Wide shiftLeft(const Lanes256::Wide& a)
{
    return {_mm256_slli_epi32(a.low, n), _mm256_slli_epi32(a.high, n)};
}

template <int n> Lanes256::Wide shiftRight(const Lanes256::Wide& a)
{
    return {_mm256_srli_epi32(a.low, n), _mm256_srli_epi32(a.high, n)};
}

// Saturates to -32768 .. 32767. The in-lane pack takes four lanes from low and four from high per
// half, which restores the order 0 .. 15 that the unpacks split.
inline Lanes256 narrowSigned(const Lanes256::Wide& a)
{
    return {_mm256_packs_epi32(a.low, a.high)};
}

inline Lanes256 narrowPositive(const Lanes256::Wide& a)
{
    return {_mm256_packus_epi32(a.low, a.high)};
}

// Lanes are converted as signed integers, exactly up to 2^24 in magnitude; larger ones may be
// rounded first. A denominator of 0 does not trap under the default floating-point settings but
// gives INT32_MIN.
inline Lanes256::Wide quotients(const Lanes256::Wide& numerator, const Lanes256::Wide& denominator)
{
    return {_mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(numerator.low),
                                              _mm256_cvtepi32_ps(denominator.low))),
            _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(numerator.high),
                                              _mm256_cvtepi32_ps(denominator.high)))};
}

inline Lanes128 half(const Lanes256& a)
{
    return {_mm256_castsi256_si128(a.v)};
}

inline Lanes128::Int32 half(const Lanes256::Int32& a)
{
    return {_mm256_castsi256_si128(a.v)};
}

inline Lanes256::Int32 asInt32(const Lanes256& a)
{
    return {a.v};
}

inline Lanes256 asLanes(const Lanes256::Int32& a)
{
    return {a.v};
}

// A 128-bit value in the low half, the high half 0.
inline __m256i lowHalfOnly(__m128i v)
{
    // The zero register matters: a plain cast from 128 bits leaves the upper half undefined, and
    // movedUp ORs all 256 bits of such a value into its result.
    return _mm256_inserti128_si256(_mm256_setzero_si256(), v, 0);
}

// The register moved up by `bytes` across the halves, `in` entering below.
template <int bytes> __m256i movedUp(__m256i v, __m256i in)
{
    const __m256i lowToHigh = _mm256_permute2x128_si256(v, v, 0x08); // (0, low half)
    // The align works per half, so each half needs its lower neighbour beside it: zeros for the
    // low half, the old low half for the high one. With bytes = 2, the shift by 14 carries lane 7
    // into lane 8 and leaves lane 0 clear for `in`.
    return _mm256_or_si256(_mm256_alignr_epi8(v, lowToHigh, 16 - bytes), in);
}

// `in` is ORed over the whole register, so its lanes above 0 must be 0; laneAlone gives a value of
// that form.
inline Lanes256 shiftLanesUp(const Lanes256& a, const Lanes256& in)
{
    return {movedUp<2>(a.v, in.v)};
}

// Only lanes of the high half.
template <int i> Lanes256 laneAlone(const Lanes256& a)
{
    static_assert(i >= 8 && i < 16, "a lane of the high half");
    // The shift up drops the lanes above i and the shift down those below. For i = 10, the lane
    // starts at byte 4 of the high half, moves up 10 to byte 14, then down 14 to byte 0.
    return {lowHalfOnly(
        _mm_srli_si128(_mm_slli_si128(_mm256_extracti128_si256(a.v, 1), 30 - 2 * i), 14))};
}

// One of the two saturated differences is 0 in each byte, so the OR keeps the other: 10 and 13
// give 0 | 3 = 3.
inline Lanes256 byteDistance(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_or_si256(_mm256_subs_epu8(a.v, b.v), _mm256_subs_epu8(b.v, a.v))};
}

inline Lanes256 lowBytes(const Lanes256& a)
{
    return {_mm256_unpacklo_epi8(a.v, _mm256_setzero_si256())};
}

inline Lanes256 highBytes(const Lanes256& a)
{
    return {_mm256_unpackhi_epi8(a.v, _mm256_setzero_si256())};
}

// Zeros enter at the top of each half; bytes of the high half do not move into the low one.
template <int n> Lanes256 bytesDown(const Lanes256& a)
{
    return {_mm256_srli_si256(a.v, n)};
}

// The in-lane unpacks and the in-lane pack cancel: the sums in byte order.
inline Lanes256 bytePairSums(const Lanes256& low, const Lanes256& high)
{
    const __m256i ones = _mm256_set1_epi16(1);
    // Multiplying by ones turns the multiply-add into a sum of neighbours. Two byte values add up
    // to at most 510, far from where the signed pack would saturate.
    return {_mm256_packs_epi32(_mm256_madd_epi16(low.v, ones), _mm256_madd_epi16(high.v, ones))};
}

// The multiply-add works lane pair by lane pair: lane i from lanes 2i, 2i + 1.
inline Lanes256::Int32 productPairSums(const Lanes256& a, const Lanes256& b)
{
    return {_mm256_madd_epi16(a.v, b.v)};
}

// Eight 32-bit lanes.

inline void store(void* p, const Lanes256::Int32& a)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), a.v);
}

inline Lanes256::Int32 add(const Lanes256::Int32& a, const Lanes256::Int32& b)
{
    return {_mm256_add_epi32(a.v, b.v)};
}

inline Lanes256::Int32 subtract(const Lanes256::Int32& a, const Lanes256::Int32& b)
{
    return {_mm256_sub_epi32(a.v, b.v)};
}

inline Lanes256::Int32 bitAnd(const Lanes256::Int32& a, const Lanes256::Int32& b)
{
    return {_mm256_and_si256(a.v, b.v)};
}

inline Lanes256::Int32 bitOr(const Lanes256::Int32& a, const Lanes256::Int32& b)
{
    return {_mm256_or_si256(a.v, b.v)};
}

inline Lanes256::Int32 greater(const Lanes256::Int32& a, const Lanes256::Int32& b)
{
    return {_mm256_cmpgt_epi32(a.v, b.v)};
}

template <int n> Lanes256::Int32 shiftLeft(const Lanes256::Int32& a)
{
    return {_mm256_slli_epi32(a.v, n)};
}

template <int n> Lanes256::Int32 shiftRight(const Lanes256::Int32& a)
{
    return {_mm256_srli_epi32(a.v, n)};
}

inline Lanes256::Int32 shiftLanesUp(const Lanes256::Int32& a, const Lanes256::Int32& in)
{
    return {movedUp<4>(a.v, in.v)};
}

template <int i> Lanes256::Int32 laneAlone(const Lanes256::Int32& a)
{
    static_assert(i >= 4 && i < 8, "a lane of the high half");
    // As for 16-bit lanes, with 4-byte steps: lane 5 starts at byte 4, moves up 8 to byte 12, then
    // down 12 to byte 0.
    return {lowHalfOnly(
        _mm_srli_si128(_mm_slli_si128(_mm256_extracti128_si256(a.v, 1), 28 - 4 * i), 12))};
}

inline Lanes256::Int32 lowProduct(const Lanes256::Int32& a, const Lanes256::Int32& b)
{
    return {_mm256_mullo_epi32(a.v, b.v)};
}

inline Lanes256::Int32 quotients(const Lanes256::Int32& numerator,
                                 const Lanes256::Int32& denominator)
{
    return {_mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(numerator.v), _mm256_cvtepi32_ps(denominator.v)))};
}

// By gather.
inline Lanes256::Int32 lookUp(const int32_t* table, const Lanes256::Int32& index)
{
    // Indices are signed and count whole int32_t elements (scale 4). Nothing checks them, so all
    // eight must lie inside the table.
    return {_mm256_i32gather_epi32(table, index.v, 4)};
}

// All eight entries are read before any is written, whereas the 128-bit form alternates reads and
// writes; the two can differ if out overlaps the table.
inline void lookUpInto(int32_t* out, const int32_t* table, const Lanes256::Int32& index)
{
    store(out, lookUp(table, index));
}

// The in-lane packs leave the 4-byte groups in the order 0 2 4 6 1 3 5 7;
// the permute puts them back.
inline void storeBytes(uint8_t* p, const Lanes256::Int32& a, const Lanes256::Int32& b,
                       const Lanes256::Int32& c, const Lanes256::Int32& d)
{
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packs_epi32(a.v, b.v), _mm256_packs_epi32(c.v, d.v));
    // Position 1 takes group 4 of the packed register, which holds a's lanes 4 .. 7, so a's eight
    // bytes come first, then b's, c's and d's.
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(p),
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

// Writes 8 bytes. Packing the extracted halves at 128 bits keeps the lanes in order without a
// permute.
inline void storeBytes(uint8_t* p, const Lanes256::Int32& a)
{
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}

// Writes eight values. Saturation is signed although the target is unsigned: 40000 is stored as
// 32767.
inline void storeWords(uint16_t* p, const Lanes256::Int32& a)
{
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(p),
        _mm_packs_epi32(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1)));
}

// Four lanes of double precision.

inline Lanes256::Doubles add(const Lanes256::Doubles& a, const Lanes256::Doubles& b)
{
    return {_mm256_add_pd(a.v, b.v)};
}

inline Lanes256::Doubles subtract(const Lanes256::Doubles& a, const Lanes256::Doubles& b)
{
    return {_mm256_sub_pd(a.v, b.v)};
}

// Product and sum are rounded separately when this is followed by add; a fused multiply-add would
// round once and could give other bits than the 128-bit lanes.
inline Lanes256::Doubles multiply(const Lanes256::Doubles& a, const Lanes256::Doubles& b)
{
    return {_mm256_mul_pd(a.v, b.v)};
}

inline Lanes256::Doubles divide(const Lanes256::Doubles& a, const Lanes256::Doubles& b)
{
    return {_mm256_div_pd(a.v, b.v)};
}

inline void store(double* p, const Lanes256::Doubles& a)
{
    _mm256_storeu_pd(p, a.v);
}

// Rounds toward zero, so -2.7 gives -2. NaN and values outside the 32-bit range give INT32_MIN.
inline Lanes128::Int32 truncated(const Lanes256::Doubles& a)
{
    return {_mm256_cvttpd_epi32(a.v)};
}

} // namespace
} // namespace simd

#pragma once
// The lane vocabulary of the x86 kernels: a kernel body is written once as a
// template over a Lanes type and built per instruction-set level from a
// six-line file that includes cpu/lanes_sse.h (Lanes128, for SSE2 and
// SSE4.1) or cpu/lanes_avx2.h (Lanes256). Everything there has internal
// linkage, so no unit calls another unit's copy built for a higher level.
//
// Lanes: Lanes::kCount 16-bit lanes in one register.
//   Lanes::load(p), loadLow(p) (the low 8 bytes), store(p, v), storeLow(p,
//   v), Lanes::splat(value), Lanes::zero();
//   add, subtract (wrapping), addSaturated (signed), subtractUnsigned
//   (saturated at 0), magnitude (|v| above -32768), minimum (signed), lesser
//   (unsigned), greater (a signed mask), equal, bitAnd, bitOr, andNot(mask,
//   v), shiftLeft<n>, shiftRight<n> (logical), shiftRight(v, count);
//   lowProduct, highProduct (unsigned), roundingProduct ((d * w + 16384)
//   >> 15), pairSums(a, b) (neighbouring lanes added: a's pairs, then b's);
//   shiftLanesUp(v, in) (lanes up by one, `in` entering lane 0) and
//   laneAlone<i>(v) (lane i alone in lane 0), across the whole register;
//   Lanes::loadBytes(p) and storeBytes(p, v) (lanes of 0 .. 255 as bytes),
//   Lanes::loadDoubled(p) (kCount / 2 values, each in two neighbouring
//   lanes), storeDoubled(p, v) (2 * kCount values, each lane twice);
//   the register as 2 * kCount bytes, within each 128-bit half:
//   byteDistance(a, b) (|a - b|), lowBytes(v) and highBytes(v) (the low and
//   the high 8 bytes as lanes), bytesDown<n>(v), and bytePairSums(low, high)
//   (neighbouring lanes added, low's pairs then high's in each half: the
//   pair sums in byte order of what lowBytes and highBytes gave);
//   Lanes::kShufflesBytes and, where it is set, Lanes::broadcast(p) (16 bytes
//   in every 128-bit half) and shuffleBytes(table, indices) (within each
//   half); Lanes::kRest, the level whose kernels take the blocks that do not
//   fill a step; Lanes::Half, the 128-bit lanes (Lanes128 itself), and
//   half(v), the low 128 bits of a Lanes or an Int32.
//
// Lanes::Wide: the same lanes widened to 32 bits in two registers, in the
//   order that the unpack instructions give them and that narrowing undoes:
//   widened(v), interleaved(low, high) (low + (high << 16)), pairProducts(a0,
//   v0, a1, v1) (a0 * v0 + a1 * v1), narrowSigned and narrowPositive (lanes
//   of 0 .. 32767), quotients (truncated single-precision division), with
//   add, shiftLeft<n>, shiftRight<n> and Wide::splat.
//
// Lanes::Int32: Int32::kCount = kCount / 2 lanes of 32 bits in one register.
//   Int32::load(p), splat, zero; store; add, subtract, bitAnd, bitOr,
//   greater (signed), shiftLeft<n>, shiftRight<n> (logical), shiftLanesUp,
//   laneAlone<i>, lowProduct (the low 32 bits), quotients, lookUp(table,
//   index) and lookUpInto(out, table, index); productPairSums(a, b) of two
//   Lanes (a[2i] * b[2i] + a[2i + 1] * b[2i + 1]); asInt32(v) and asLanes(v),
//   the same register seen the other way; storeWords(p, v) (the lanes
//   saturated to 16 bits), storeBytes(p, v) and storeBytes(p, a, b, c, d)
//   (lanes of 0 .. 255 as bytes, in order).
//   Only on Lanes128 (four pixels of four bytes, the integer side of the
//   blends at every width): Int32::loadLow(p) (lanes 0 and 1), first(value)
//   (value in lane 0), storeLow, select(mask, ifSet, ifClear),
//   doubledLow(v) and doubledHigh(v) (lanes 0, 0, 1, 1 and 2, 2, 3, 3),
//   bytesOfLane<i>(v) (lane i's bytes as four lanes), narrowBytes(a, b) and
//   narrowBytes(a, b, c, d) (saturated bytes in one register), fourthBytes(v)
//   and storeFourthBytes(p, a, b); lowLanes(w) and highLanes(w), the two
//   registers of a Wide.
//
// Lanes::Doubles: four lanes of double precision (one pixel's channels, or
//   four blocks' weights): Doubles::of(v) of a Lanes128::Int32, splat,
//   broadcast(p); add, subtract, multiply, divide (IEEE, lane by lane, so
//   every width gives the same bits), store(p, v) and truncated(v), back to
//   a Lanes128::Int32.
#include "core/simd.h"

#pragma once
// Checks of kernel families level by level: every entry that a level
// installs anew is compared with its scalar twin, and a level that this
// build offers but that installs nothing is a failure.
#include "core/simd.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iostream>
#include <vector>

namespace testdata {

// Sets the SIMD level limit for a scope and puts the previous limit back,
// also when a failed assertion leaves the test early.
class SimdLimit {
public:
    explicit SimdLimit(SimdLevel limit) : previous_(simdLevelLimit()) { setSimdLevelLimit(limit); }
    ~SimdLimit() { setSimdLevelLimit(previous_); }
    SimdLimit(const SimdLimit&) = delete;
    SimdLimit& operator=(const SimdLimit&) = delete;

private:
    SimdLevel previous_;
};

// `count` values in storage with a guard band either side, filled with a
// byte pattern that no kernel writes on purpose.
template <class T> class GuardedArray {
public:
    explicit GuardedArray(size_t count) : count_(count), storage_(count + 2 * kPad)
    {
        std::memset(storage_.data(), kGuardByte, storage_.size() * sizeof(T));
    }
    T* data() { return storage_.data() + kPad; }
    const T* data() const { return storage_.data() + kPad; }
    T& operator[](size_t i) { return data()[i]; }
    size_t size() const { return count_; }

    // True when nothing outside the `count` values was written.
    bool guardIntact() const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(storage_.data());
        const size_t band = kPad * sizeof(T);
        const size_t end = storage_.size() * sizeof(T);
        for (size_t i = 0; i < band; ++i)
            if (bytes[i] != kGuardByte || bytes[end - 1 - i] != kGuardByte)
                return false;
        return true;
    }
    // The same values, guard bands included.
    bool operator==(const GuardedArray& other) const
    {
        return count_ == other.count_ && std::memcmp(storage_.data(), other.storage_.data(),
                                                     storage_.size() * sizeof(T)) == 0;
    }

private:
    static constexpr size_t kPad = 64 / sizeof(T) + 1;
    static constexpr unsigned char kGuardByte = 0xA7;
    size_t count_;
    std::vector<T> storage_;
};

// One family walked level by level, in the manner of a checkasm run:
//
//   KernelCheck<MadKernels> check(madKernelFamily(), "mad");
//   check.entry(&MadKernels::mixedDifferences, "mixedDifferences",
//               [](MixedDifferencesFn scalar, MixedDifferencesFn tested) { ... });
//
// For each level above scalar whose table holds a version of the entry that
// the level below does not, `compare` runs with the scalar twin and that
// version (where the level runs on this processor), under a trace naming the
// family, the entry and the level. At the end of the scope the check fails
// when a level the build offers installed nothing, or when an entry of the
// table was never named.
template <class Table> class KernelCheck {
public:
    KernelCheck(const KernelFamily<Table>& family, const char* name) : family_(family), name_(name)
    {
    }
    KernelCheck(const KernelCheck&) = delete;
    KernelCheck& operator=(const KernelCheck&) = delete;

    ~KernelCheck()
    {
        for (int i = 1; i < kSimdLevelCount; ++i) {
            const SimdLevel level = static_cast<SimdLevel>(i);
            if (family_.offers(level) && !installs_[i])
                ADD_FAILURE() << name_ << ": level " << simdLevelName(level)
                              << " is built but installs no kernel";
        }
        constexpr size_t entries = sizeof(Table) / sizeof(void (*)());
        if (named_ != entries)
            ADD_FAILURE() << name_ << ": " << named_ << " of the " << entries
                          << " entries were checked";
        for (int i = 1; i < kSimdLevelCount; ++i)
            if (installs_[i] && static_cast<SimdLevel>(i) > detectedSimdLevel())
                std::cout << "note: " << name_ << " " << simdLevelName(static_cast<SimdLevel>(i))
                          << " kernels do not run on this processor\n";
    }

    template <class Fn, class Compare>
    void entry(Fn Table::*member, const char* entryName, Compare compare)
    {
        ++named_;
        const Fn scalar = family_.installed(SimdLevel::Scalar).*member;
        for (int i = 1; i < kSimdLevelCount; ++i) {
            const SimdLevel level = static_cast<SimdLevel>(i);
            const Fn tested = family_.installed(level).*member;
            if (tested == family_.installed(static_cast<SimdLevel>(i - 1)).*member)
                continue;
            installs_[i] = true;
            if (level > detectedSimdLevel())
                continue;
            SCOPED_TRACE(testing::Message()
                         << name_ << "." << entryName << " " << simdLevelName(level));
            compare(scalar, tested);
        }
    }

private:
    const KernelFamily<Table>& family_;
    const char* name_;
    bool installs_[kSimdLevelCount] = {};
    size_t named_ = 0;
};

} // namespace testdata

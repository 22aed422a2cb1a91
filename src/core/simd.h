#pragma once
#include <initializer_list>

// Kernel families fill a table with the scalar versions first and let each
// supported instruction-set level override entries, in ascending order. The
// level in use can be limited (tests and benchmarks run whole frames both
// ways); output bytes never depend on it.
enum class SimdLevel { Scalar = 0, SSE2 = 1, SSE41 = 2, AVX2 = 3 };
constexpr int kSimdLevelCount = 4;

// Highest level that this processor and this build support.
SimdLevel detectedSimdLevel();

// Level in use: the detected level, lowered by setSimdLevelLimit.
SimdLevel simdLevel();

// Limits the level that later kernel selections use. Denoisers pick their
// kernels in init, so set this before init.
void setSimdLevelLimit(SimdLevel limit);
SimdLevel simdLevelLimit();

const char* simdLevelName(SimdLevel level);

// The install function of one level of a kernel family: it overrides the
// entries that the level has versions of its own for.
template <class Table> struct LevelInstall {
    SimdLevel level;
    void (*install)(Table&);
};

// The tables of one kernel family, one per level: the scalar entries, then
// the install functions of every level up to it in ascending order. A level
// this build has no install function for shares the table of the one below.
// Building the tables runs no SIMD code.
template <class Table> class KernelFamily {
public:
    KernelFamily(const Table& scalar, std::initializer_list<LevelInstall<Table>> installs)
    {
        Table table = scalar;
        for (int level = 0; level < kSimdLevelCount; ++level) {
            for (const LevelInstall<Table>& entry : installs)
                if (static_cast<int>(entry.level) == level) {
                    entry.install(table);
                    offered_[level] = true;
                }
            tables_[level] = table;
        }
    }

    // The table of `level`, capped at the detected level.
    const Table& operator()(SimdLevel level) const
    {
        const SimdLevel detected = detectedSimdLevel();
        return installed(level < detected ? level : detected);
    }
    // The table of the level in use.
    const Table& operator()() const { return (*this)(simdLevel()); }

    // Without the cap, for tests: what each level installs.
    const Table& installed(SimdLevel level) const { return tables_[static_cast<int>(level)]; }
    // Whether this build has an install function for `level`.
    bool offers(SimdLevel level) const { return offered_[static_cast<int>(level)]; }

private:
    Table tables_[kSimdLevelCount];
    bool offered_[kSimdLevelCount] = {};
};

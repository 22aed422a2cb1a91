#pragma once
#include "algorithms/bilateral/bilateral.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"
#include "algorithms/bilateral/bilateral_kernels.h"

#include <cstdint>
#include <memory>

// The bilateral filter on the CPU: integer passes with 16.16 weights taken
// from one table per distance. The four frame buffers carry a 3-pixel margin
// on every side so that the inner loops test no borders; their roles rotate
// by index. The object holds no pointer into itself, so a bytewise copy of it
// stays valid.
class BilateralCPU final : public Bilateral {
public:
    BilateralCPU();
    ~BilateralCPU();

    void init(int32_t width, int32_t height, const RunContext& run) override;
    void release() override;
    void adjust(float noise, float bias) override;
    void setParameters(const IParameters* parameters) override;
    void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                   int32_t destinationPitch) override;
    void process(bool sceneChange) override;
    void finish() override;

    // T_k[d] of the current tables (k = 1..3, d = -255..255).
    int32_t weight(int32_t k, int32_t d) const;

private:
    enum Role { Previous = 0, Current = 1, Next = 2, Scratch = 3 };

    void buildTables();
    int32_t radius() const;
    uint32_t* origin(Role role) const;
    const int32_t* table(int32_t k) const;
    // The pair weights of one thread.
    int32_t* weightSet(int32_t thread) const;
    int32_t* horizontalWeights(int32_t* set, int32_t k) const;
    int32_t* verticalWeights(int32_t* set, int32_t k, int32_t firstRow) const;
    void horizontalRow(int32_t y, int32_t* set) const;
    void startVerticalRing(int32_t first, int32_t* set) const;
    void verticalRow(int32_t y, int32_t* set) const;
    // The source into the next frame, and on a run's first frame into the
    // current and previous ones as well.
    void copySource(const uint8_t* source, int32_t sourcePitch);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t frameCounter_ = 0;
    int32_t paddedWidth_ = 0;
    int32_t paddedHeight_ = 0;
    int32_t tables_[bilateral::kMaxRadius * bilateral::kTableSize] = {};
    ZeroedArray<uint32_t> buffers_[4];
    // Pair weights (three channel planes of weightStride_ entries per row):
    // one row per distance for the horizontal pass, and for the vertical pass
    // a ring of k + 1 rows per distance k; one such set per thread.
    ZeroedArray<int32_t> pairWeights_;
    ptrdiff_t weightStride_ = 0;
    int32_t weightSets_ = 0;     // one per thread
    WorkerPool* pool_ = nullptr; // the run's, from init on
    int role_[4] = {0, 1, 2, 3}; // buffer index of each role
    uint8_t* destination_ = nullptr;
    int32_t destinationPitch_ = 0;
    bilateral::Kernels kernels_;
};

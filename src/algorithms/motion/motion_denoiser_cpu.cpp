#include "algorithms/motion/motion_denoiser_cpu.h"

#include "algorithms/motion/motion_tests.h"
#include "algorithms/noise_model/own_planes_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kBorder = MotionEstimator::kBorder;

// The constants of the tables: those of the full noise model with the
// looser temporal test that aligned content allows, and a spatial pass of
// shorter reach in luma, whose noise level no longer carries the texture.
// The least levels are low: the aligned reading tells a clean picture from
// a noisy one, and a clean one should pass nearly untouched. A luma that
// reads correlated takes one pass: its coarse reading is mostly texture, and
// its correlated noise is the temporal average's to take. A
// colour plane whose noise is correlated takes six: its blotches are wider
// than four 3x3 passes reach, and colour carries little texture to lose.
PlanarTuning tuning()
{
    PlanarTuning t;
    t.motion = 1.4;
    t.distance = 6.0;
    t.distanceCorrelated = 0.6;
    t.range = 2.5;
    t.correlatedPasses = 6;
    t.lumaCorrelatedPasses = 1;
    t.leastLevel = 0.5;
    t.leastLevelChroma = 0.5;
    return t;
}
const PlanarTuning kTuning = tuning();

// A reference moved by a fraction of a sample has been interpolated once more
// on every such frame and loses detail each time: what it carries counts at
// most this many frames, so that the current frame keeps a quarter's weight.
constexpr uint8_t kMostInterpolatedFrames = 2;
// An 8x8 block whose difference at its vector exceeds this many times what
// noise alone gives it (with the previous output's share, about a fifth of
// the deviation) was not followed.
constexpr double kVectorTest = 1.6;
constexpr double kSpread = 1.2;

// The profile of the first frame of a shot, which has no aligned reading
// yet: the luma's coarse reading there is mostly texture, so its level is
// taken no higher than the fine one, as white noise.
NE::NoiseProfile firstFrameProfile(const NE::NoiseProfile& profile)
{
    NE::NoiseProfile first = profile;
    NE::NoiseProfile::Plane& luma = first.planes[0];
    for (int b = 0; b < NE::NoiseProfile::kBands; ++b) {
        const float level = std::min(luma.level[b], luma.fine[b]);
        luma.level[b] = luma.fine[b] = luma.coarse[b] = luma.coarseNoise[b] = level;
    }
    return first;
}

} // namespace

void MotionDenoiserCPU::init(int32_t width, int32_t height, const RunContext& run)
{
    release();
    matrix_ = static_cast<ColourMatrix>(run.colourMatrix);
    pool_ = run.pool;
    noiseModel_ = run.noiseModel;
    delay_ = std::min(std::max(run.outputDelay, 0), MotionLookahead::kMostDelay);
    const int32_t threads = threadsOf(pool_);
    try {
        frame_.allocate(width, height, kBorder, threads);
        frame_.allocatePlanes(lastSource_);
        frame_.allocatePlanes(previous_);
        previousFrames_.allocate(frame_.frames.size());
        // A frame of any size has planes for the noise model to read.
        if (delay_ > 0)
            frame_.allocatePlanes(incoming_);
        estimator_.pool = pool_;
        alignedNoise_.pool = pool_;
        if (frame_.width >= 2 && frame_.height >= 2) {
            estimator_.init(frame_.width, frame_.height);
            alignedNoise_.init(frame_.width, frame_.height);
            if (delay_ > 0) {
                lookahead_.allocate(frame_, delay_, threads, pool_);
                frame_.allocatePlanes(pending_);
                pendingFrames_.allocate(frame_.frames.size());
            }
        } else if (delay_ > 0) {
            tiny_.allocate(checkedProduct(checkedProduct(4 * static_cast<size_t>(frame_.width),
                                                         static_cast<size_t>(frame_.height)),
                                          static_cast<size_t>(delay_) + 1));
        }
    } catch (...) {
        release();
        throw;
    }
    threads_ = threads;
    firstFrame_ = true;
    prepared_ = false;
    window_ = Window{};
    for (Slot& slot : slots_)
        slot = Slot{};
    incomingSlot_ = Slot{};
    // The tables of a source without noise until a level is given: a frame
    // without a whole block of the noise model never gets one, and is still
    // denoised and written.
    adjust(0.0f, 0.0f);
}

void MotionDenoiserCPU::release()
{
    frame_.reset();
    lastSource_.reset();
    previous_.reset();
    previousFrames_.reset();
    estimator_.release();
    alignedNoise_.release();
    lookahead_.release();
    incoming_.reset();
    pending_.reset();
    pendingFrames_.reset();
    tiny_.reset();
    delay_ = 0;
}

bool MotionDenoiserCPU::query(int32_t* value, int32_t)
{
    *value = 0;
    return false;
}

void MotionDenoiserCPU::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                                  int32_t destinationPitch)
{
    source_ = source;
    sourcePitch_ = sourcePitch;
    destination_ = destination;
    destinationPitch_ = destinationPitch;
    prepared_ = false;
}

void MotionDenoiserCPU::adjust(float noise, float bias)
{
    profile_.valid = false;
    tables_.setLevel(noise, bias, kTuning);
    setTests(bias);
    if (delay_ > 0)
        lookahead_.setLevel(noise, bias);
}

void MotionDenoiserCPU::measureNoise(bool newShot, float bias)
{
    if (noiseModel_)
        measureOwnPlanes(*this, *noiseModel_, newShot, bias);
}

void MotionDenoiserCPU::setNoiseProfile(const NE::NoiseProfile& profile, float bias)
{
    if (!profile.valid)
        return;
    if (delay_ > 0) {
        // Followed when its frame is the one filtered.
        incomingSlot_.profile = profile;
        incomingSlot_.bias = bias;
        return;
    }
    followProfile(profile, bias);
}

void MotionDenoiserCPU::followProfile(const NE::NoiseProfile& profile, float bias)
{
    profile_ = profile;
    bias_ = bias;
    tables_.setProfile(profile, bias, kTuning);
    setTests(bias);
    if (delay_ > 0)
        lookahead_.setProfile(profile, bias);
}

void MotionDenoiserCPU::setTests(float bias)
{
    const MotionTests tests =
        motionTests(tables_.lumaLevel, kTuning.leastLevel, kVectorTest, kSpread, bias);
    std::copy(tests.vectorLimit, tests.vectorLimit + kLevels, vectorLimit_);
    estimator_.penalty = tests.penalty;
    estimator_.leastRise = tests.leastRise;
}

// Rows [first, end) of the source into the planes, with their side borders.
void MotionDenoiserCPU::convertRows(int32_t first, int32_t end)
{
    const YCbCrKernels& convert = ycbcrKernels();
    const YCbCrCoefficients k = ycbcrCoefficients(matrix_);
    end = std::min(end, frame_.height);
    for (int32_t y = first; y < end; ++y)
        convert.toPlanesRow(
            source_ + static_cast<ptrdiff_t>(sourcePitch_) * y,
            PlaneRows{{frame_.at(incoming(), 0, y), frame_.at(incoming(), 1, y),
                       frame_.at(incoming(), 2, y)}},
            frame_.width, k);
    padColumns(incoming(), first, end);
}

// Rows [first, end) with their side borders; the band that holds the first
// (last) row also copies it, side borders included, into the rows above the
// frame (below it, from row height on).
void MotionDenoiserCPU::padColumns(Planes& v, int32_t first, int32_t end)
{
    end = std::min(end, frame_.height);
    for (int c = 0; c < 3; ++c) {
        for (int32_t y = first; y < end; ++y) {
            uint16_t* row = frame_.at(v, c, y);
            std::fill(row - kBorder, row, row[0]);
            std::fill(row + frame_.width, row + frame_.stride - kBorder, row[frame_.width - 1]);
        }
        if (first >= end)
            continue;
        const size_t bytes = sizeof(uint16_t) * frame_.stride;
        if (first == 0)
            for (int32_t r = 1; r <= kBorder; ++r)
                std::memcpy(frame_.at(v, c, -r) - kBorder, frame_.at(v, c, 0) - kBorder, bytes);
        if (end == frame_.height)
            for (int32_t y = frame_.height; y < frame_.rows + kBorder; ++y)
                std::memcpy(frame_.at(v, c, y) - kBorder, frame_.at(v, c, frame_.height - 1) - kBorder,
                            bytes);
    }
}

void MotionDenoiserCPU::prepare()
{
    if (frame_.width < 2 || frame_.height < 2)
        return;
    forEachBand(pool_, Bands(frame_.height, kBandRows, threads_),
                [&](int32_t first, int32_t end, int32_t) { convertRows(first, end); });
    prepared_ = true;
}

void MotionDenoiserCPU::sourcePlanes(const uint16_t* planes[3]) const
{
    for (int c = 0; c < 3; ++c)
        planes[c] = incoming().data() + c * frame_.plane + frame_.origin;
}

// Block rows [first, end): the previous output and the frames it averaged
// moved along the vectors. A block whose vector does not match within the
// noise starts again.
void MotionDenoiserCPU::compensateRows(int32_t first, int32_t end)
{
    const MotionKernels& kernels = motionKernels();
    const int32_t wide = estimator_.blocksWide();
    const MotionVector* vectors = estimator_.vectors();
    const uint32_t* errors = estimator_.errors();
    const int32_t usedBlocks = ((frame_.width + 1) & ~1) / 2;
    const int32_t blockRows = frame_.rows / 2;
    // Rows in runs that share a row of blocks.
    for (int32_t y = 2 * first; y < 2 * end;) {
        const int32_t by = std::min(y / kMotionBlock, estimator_.blocksHigh() - 1);
        const int32_t rows = std::min(kMotionBlock - y % kMotionBlock, 2 * end - y);
        for (int c = 0; c < 3; ++c)
            kernels.compensateRow(CompensateRow{frame_.at(previous_, c, 0), frame_.stride, y, rows,
                                                vectors + static_cast<size_t>(by) * wide, wide,
                                                frame_.at(frame_.reference, c, y), frame_.stride});
        y += rows;
    }
    for (int32_t m = first; m < end; ++m) {
        const int32_t by = std::min(2 * m / kMotionBlock, estimator_.blocksHigh() - 1);
        const uint16_t* luma[2] = {frame_.at(frame_.current, 0, 2 * m),
                                   frame_.at(frame_.current, 0, 2 * m + 1)};
        uint8_t* frames = frame_.frames.data() + static_cast<size_t>(m) * frame_.blocks;
        for (int32_t b = 0; b < usedBlocks; ++b) {
            const size_t i = static_cast<size_t>(by) * wide + 2 * b / kMotionBlock;
            const MotionVector v = vectors[i];
            const int32_t sum =
                luma[0][2 * b] + luma[0][2 * b + 1] + luma[1][2 * b] + luma[1][2 * b + 1];
            const int level = std::min(sum >> 10, kLevels - 1);
            if (errors[i] > vectorLimit_[level]) {
                frames[b] = 0;
                continue;
            }
            // The block the content came from, to the nearest sample.
            const int32_t sx =
                std::min(std::max((2 * b + wholeOf(v.x + 2)) >> 1, 0), usedBlocks - 1);
            const int32_t sy =
                std::min(std::max((2 * m + wholeOf(v.y + 2)) >> 1, 0), blockRows - 1);
            frames[b] = previousFrames_[static_cast<size_t>(sy) * frame_.blocks + sx];
            if ((v.x | v.y) & 3)
                frames[b] = std::min(frames[b], kMostInterpolatedFrames);
        }
    }
}

void MotionDenoiserCPU::process(bool sceneChange)
{
    if (frame_.width < 2 || frame_.height < 2) {
        processTiny();
        return;
    }
    if (delay_ > 0) {
        processDelayed(sceneChange);
        return;
    }
    // A call without a source holds back nothing here: the last result again.
    if (!source_) {
        if (!firstFrame_)
            deliverAgain();
        return;
    }
    const bool restart = firstFrame_ || sceneChange;
    firstFrame_ = false;

    // The source into planes and the previous output's borders; then the
    // motion of the one onto the other.
    const bool converted = prepared_;
    prepared_ = false;
    std::swap(previous_, frame_.reference);
    std::swap(previousFrames_, frame_.frames);
    forEachBand(pool_, Bands(frame_.height, kBandRows, threads_),
                [&](int32_t first, int32_t end, int32_t) {
                    if (!converted)
                        convertRows(first, end);
                    if (!restart)
                        padColumns(previous_, first, end);
                });
    if (restart)
        startShot();
    else
        followMotion();
    filterRows(restart, 0);
    // The source of this frame is the one before for the next.
    std::swap(frame_.current, lastSource_);
}

// The first frame of a shot: no vectors of the frame before, and the tables
// of a profile that has no aligned reading yet.
void MotionDenoiserCPU::startShot()
{
    estimator_.forget();
    if (!profile_.valid)
        return;
    const NE::NoiseProfile first = firstFrameProfile(profile_);
    tables_.setProfile(first, bias_, kTuning);
    setTests(bias_);
    if (delay_ > 0)
        lookahead_.setProfile(first, bias_);
}

// The vectors of the source onto the previous output (its borders padded),
// and the noise of the planes refined along them.
void MotionDenoiserCPU::followMotion()
{
    estimator_.estimate(frame_.at(frame_.current, 0, 0), frame_.at(previous_, 0, 0),
                        frame_.stride);
    if (!profile_.valid)
        return;
    const uint16_t* current[3] = {frame_.at(frame_.current, 0, 0), frame_.at(frame_.current, 1, 0),
                                  frame_.at(frame_.current, 2, 0)};
    const uint16_t* last[3] = {frame_.at(lastSource_, 0, 0), frame_.at(lastSource_, 1, 0),
                               frame_.at(lastSource_, 2, 0)};
    alignedNoise_.measure(current, last, frame_.stride, estimator_.vectors());
    NE::NoiseProfile refined = profile_;
    alignedNoise_.refine(refined);
    tables_.setProfile(refined, bias_, kTuning);
    setTests(bias_);
    if (delay_ > 0)
        lookahead_.setProfile(refined, bias_);
}

// The temporal step (or a new start), with `later` later frames averaged in
// a delayed run, and the spatial passes in one call on bands of block rows,
// as in the per-plane denoiser.
void MotionDenoiserCPU::filterRows(bool restart, int later)
{
    const YCbCrCoefficients k = ycbcrCoefficients(matrix_);
    forEachBandInSteps(
        pool_, Bands(frame_.rows / 2, kBandRows / 2, threads_), PlanarFrame::passes(tables_) + 1,
        [&](int32_t step, int32_t first, int32_t end, int32_t thread) {
            if (step > 0) {
                frame_.spatialRows(step, 2 * first, std::min(2 * end, frame_.height), thread,
                                   tables_, destination_, destinationPitch_, k);
                return;
            }
            if (restart) {
                frame_.restartRows(first, end);
            } else {
                compensateRows(first, end);
                frame_.temporalRows(first, end, thread, tables_);
            }
            if (delay_ > 0) {
                keepEstimateRows(first, end);
                lookahead_.averageRows(frame_, later, first, end, thread, estimator_);
            }
            frame_.gainRows(first, end, tables_);
        });
}

// Block rows [first, end) of the recursive estimate and its frames, which
// the next frame follows, before the later frames are averaged in.
void MotionDenoiserCPU::keepEstimateRows(int32_t first, int32_t end)
{
    const int32_t evenWidth = (frame_.width + 1) & ~1;
    for (int c = 0; c < 3; ++c)
        for (int32_t y = 2 * first; y < 2 * end; ++y)
            std::copy(frame_.at(frame_.reference, c, y), frame_.at(frame_.reference, c, y) + evenWidth,
                      frame_.at(pending_, c, y));
    const size_t endFrames =
        end == frame_.rows / 2 ? frame_.frames.size() : static_cast<size_t>(end) * frame_.blocks;
    std::copy(frame_.frames.begin() + static_cast<ptrdiff_t>(first) * frame_.blocks,
              frame_.frames.begin() + static_cast<ptrdiff_t>(endFrames),
              pendingFrames_.begin() + static_cast<ptrdiff_t>(first) * frame_.blocks);
}

// A delayed run: the source joins the frames held after the centre; once
// `delay` of them are held the centre is delivered and the next frame is
// the centre. Until then (the first frames of a run) each call delivers the
// first frame with the later frames there are. Without a source (the end of
// the frames) the centre is delivered with those that are left.
void MotionDenoiserCPU::processDelayed(bool sceneChange)
{
    if (source_) {
        if (!prepared_) {
            forEachBand(pool_, Bands(frame_.height, kBandRows, threads_),
                        [&](int32_t first, int32_t end, int32_t) { convertRows(first, end); });
        }
        prepared_ = false;
        Slot slot = incomingSlot_;
        slot.cut = sceneChange;
        incomingSlot_ = Slot{};
        if (!window_.centre) {
            std::swap(frame_.current, incoming_);
            slots_[0] = slot;
            window_.centre = true;
        } else {
            std::swap(lookahead_.later[window_.later], incoming_);
            slots_[++window_.later] = slot;
        }
        filterCentre();
        if (window_.later == delay_)
            nextCentre();
        return;
    }
    if (!window_.centre) {
        deliverAgain();
        return;
    }
    filterCentre();
    nextCentre();
}

// Nothing held: the last result once more, from the temporal step's output
// that its spatial passes read.
void MotionDenoiserCPU::deliverAgain()
{
    const YCbCrCoefficients k = ycbcrCoefficients(matrix_);
    forEachBandInSteps(pool_, Bands(frame_.rows / 2, kBandRows / 2, threads_),
                       PlanarFrame::passes(tables_),
                       [&](int32_t step, int32_t first, int32_t end, int32_t thread) {
                           frame_.spatialRows(step + 1, 2 * first, std::min(2 * end, frame_.height),
                                              thread, tables_, destination_, destinationPitch_, k);
                       });
}

// The centre along its recursive estimate and the later frames of its shot.
void MotionDenoiserCPU::filterCentre()
{
    if (slots_[0].profile.valid)
        followProfile(slots_[0].profile, slots_[0].bias);
    const bool restart = !window_.estimate || slots_[0].cut;
    int later = 0;
    while (later < window_.later && !slots_[later + 1].cut)
        ++later;
    if (restart) {
        startShot();
        lookahead_.forget();
    } else {
        forEachBand(pool_, Bands(frame_.height, kBandRows, threads_),
                    [&](int32_t first, int32_t end, int32_t) { padColumns(previous_, first, end); });
        followMotion();
    }
    lookahead_.estimate(frame_, later);
    filterRows(restart, later);
}

// The estimate of the centre is the one the next centre follows, and the
// centre's source the one before it.
void MotionDenoiserCPU::nextCentre()
{
    std::swap(previous_, pending_);
    std::swap(previousFrames_, pendingFrames_);
    window_.estimate = true;
    std::swap(frame_.current, lastSource_);
    if (window_.later == 0) {
        window_.centre = false;
        return;
    }
    std::swap(frame_.current, lookahead_.later[0]);
    for (int k = 1; k < window_.later; ++k)
        std::swap(lookahead_.later[k - 1], lookahead_.later[k]);
    for (int k = 0; k < window_.later; ++k)
        slots_[k] = slots_[k + 1];
    --window_.later;
}

// Frames too small to denoise are copied, late by the delay as the others.
void MotionDenoiserCPU::processTiny()
{
    const size_t bytes = 4 * static_cast<size_t>(frame_.width) * frame_.height;
    auto copyRows = [&](const uint8_t* from, int32_t fromPitch, uint8_t* to, int32_t toPitch) {
        for (int32_t y = 0; y < frame_.height; ++y)
            std::copy(from + static_cast<ptrdiff_t>(fromPitch) * y,
                      from + static_cast<ptrdiff_t>(fromPitch) * y + 4 * frame_.width,
                      to + static_cast<ptrdiff_t>(toPitch) * y);
    };
    if (delay_ == 0) {
        // Without a source there is nothing to deliver (nothing is held).
        if (source_)
            copyRows(source_, sourcePitch_, destination_, destinationPitch_);
        return;
    }
    const int32_t slots = delay_ + 1;
    const int32_t pitch = 4 * frame_.width;
    auto slot = [&](int32_t i) { return tiny_.data() + static_cast<size_t>(i % slots) * bytes; };
    if (source_) {
        copyRows(source_, sourcePitch_, slot(window_.first + window_.later + window_.centre), pitch);
        if (window_.centre)
            ++window_.later;
        window_.centre = true;
    }
    if (!window_.centre) {
        copyRows(slot(window_.first + slots - 1), pitch, destination_, destinationPitch_);
        return;
    }
    copyRows(slot(window_.first), pitch, destination_, destinationPitch_);
    if (!source_ || window_.later == delay_) {
        window_.first = (window_.first + 1) % slots;
        window_.centre = window_.later > 0;
        window_.later = std::max(window_.later - 1, 0);
    }
}

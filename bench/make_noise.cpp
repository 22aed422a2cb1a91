// vyr-make-noise: the quality bench's noise and its scores.
//
//   vyr-make-noise add KIND --size WxH [--seed N] < clean.bgra > noisy.bgra
//       KIND: gauss10, gauss20, sensor, chroma, grain; frame i gets seed N*1000+i
//   vyr-make-noise score --size WxH CLEAN TEST
//       prints the PSNR (dB, colour bytes of all frames) and the mean SSIM
//       (luma, 8x8 windows every 4 pixels) of TEST against CLEAN, then the
//       luma RMSE where the clean picture moves and where it stands still
//       ("-" where there is no such pixel) and the share of moving pixels.
//       A pixel moves in a frame when its clean luma differs by more than
//       3 levels from the frame before or the frame after.
#include "support/real_noise.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Ends the process with status 2, while failed reads and writes in the jobs return 1. Being
// noreturn, it lets callers go on without an else and lets main end on it.
[[noreturn]] void usage(const std::string& why)
{
    std::fprintf(stderr,
                 "vyr-make-noise: %s\n"
                 "usage: vyr-make-noise add KIND --size WxH [--seed N] < CLEAN > NOISY\n"
                 "       vyr-make-noise score --size WxH CLEAN TEST\n",
                 why.c_str());
    std::exit(2);
}

// A width of 0 stands for "no --size seen"; parse refuses sizes below 1, so the two cases cannot
// be confused.
struct Args {
    int width = 0, height = 0;
    unsigned long long seed = 1;
    std::vector<std::string> rest;
};

Args parse(int argc, char** argv)
{
    Args a;
    // Starts at 2, since argv[1] is the job name that main reads.
    for (int i = 2; i < argc; ++i) {
        const std::string s = argv[i];
        // Tested before either branch steps i, so argv[++i] below stays inside the arguments.
        if ((s == "--size" || s == "--seed") && i + 1 >= argc)
            usage(s + " needs a value");
        if (s == "--size") {
            // The upper limit keeps a frame at 8192 * 8192 * 4 = 268435456 bytes or less.
            if (std::sscanf(argv[++i], "%dx%d", &a.width, &a.height) != 2 || a.width < 1 ||
                a.height < 1 || a.width > 8192 || a.height > 8192)
                usage(std::string("bad size '") + argv[i] + "'");
        } else if (s == "--seed")
            a.seed = std::strtoull(argv[++i], nullptr, 10);
        else
            a.rest.push_back(s);
    }
    if (a.width == 0)
        usage("--size is needed");
    return a;
}

int addNoise(const Args& a)
{
    testdata::NoiseKind kind;
    // The count is tested first, so rest[0] exists when it is looked up; kind is used only after
    // the lookup has succeeded.
    if (a.rest.size() != 1 || !testdata::noiseKindFromName(a.rest[0].c_str(), kind))
        usage("add wants one KIND");
    testdata::Frame frame(a.width, a.height);
    const size_t bytes = static_cast<size_t>(a.width) * a.height * 4;
    for (unsigned long long i = 0;; ++i) {
        // Reads whole frames. Zero bytes is the normal end of the stream, anything between zero
        // and a full frame is an error.
        const size_t n = std::fread(frame.pixels(), 1, bytes, stdin);
        if (n == 0)
            break;
        if (n != bytes)
            usage("the input ends inside a frame");
        // Seed 2 gives frame 3 the value 2003. Runs with neighbouring seeds share no value as long
        // as the clip has at most 1000 frames.
        testdata::addRealNoise(frame, kind, a.seed * 1000 + i);
        if (std::fwrite(frame.pixels(), 1, bytes, stdout) != bytes) {
            std::fprintf(stderr, "vyr-make-noise: cannot write: %s\n", std::strerror(errno));
            return 1;
        }
    }
    // Output is buffered, so a full disk may show only at this flush; the exit status has to
    // include it.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The size of luma sets how many pixels are read, so frame must hold four times as many bytes.
// Bytes are in B, G, R, A order and the weights add up to 1: grey 200 stays 200.
void lumaOf(const std::vector<uint8_t>& frame, std::vector<double>& luma)
{
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = 0.114 * frame[4 * i] + 0.587 * frame[4 * i + 1] + 0.299 * frame[4 * i + 2];
}

// Mean over the windows that fit completely. A width of 20 gives x = 0, 4, 8, 12; a width of 10
// gives only x = 0 and leaves the last two columns out. A picture under 8 pixels on a side has no
// window and scores 1.
double ssim(const std::vector<double>& a, const std::vector<double>& b, int width, int height)
{
    // These keep the quotient defined for flat black windows, where means and variances are all 0.
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    for (int y = 0; y + 8 <= height; y += 4)
        for (int x = 0; x + 8 <= width; x += 4) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double va = a[static_cast<size_t>(y + j) * width + x + i];
                    const double vb = b[static_cast<size_t>(y + j) * width + x + i];
                    sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb;
                }
            const double ma = sa / 64, mb = sb / 64;
            // Variance as the mean of squares minus the square of the mean, so one pass over the
            // window is enough.
            const double va = saa / 64 - ma * ma, vb = sbb / 64 - mb * mb, cov = sab / 64 - ma * mb;
            total +=
                ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return windows ? total / windows : 1.0;
}

// Squared luma errors split by whether the clean picture moves there.
struct RegionErrors {
    // Indexed by the bool from add: false is 0, true is 1.
    double squares[2] = {0, 0}; // still, moving
    unsigned long long count[2] = {0, 0};

    // On the first frame prev holds no picture and is ignored; on the last one next is null. The
    // comparison is strict: luma going from 100 to 103 counts as still, to 104 as moving.
    void add(const std::vector<double>& prev, const std::vector<double>& clean,
             const std::vector<double>* next, const std::vector<double>& test, bool first)
    {
        for (size_t i = 0; i < clean.size(); ++i) {
            const bool moving = (!first && std::fabs(clean[i] - prev[i]) > kMoving) ||
                                (next && std::fabs((*next)[i] - clean[i]) > kMoving);
            const double d = test[i] - clean[i];
            squares[moving] += d * d;
            ++count[moving];
        }
    }
    std::string rmse(int region) const
    {
        // An empty region would divide by zero.
        if (count[region] == 0)
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", std::sqrt(squares[region] / count[region]));
        return text;
    }
    static constexpr double kMoving = 3.0;
};

// Streams both files instead of loading them. Only three clean luma planes are held at a time: the
// frame before, the one being scored and the one after.
int score(const Args& a)
{
    if (a.rest.size() != 2)
        usage("score wants two files");
    FILE* fa = std::fopen(a.rest[0].c_str(), "rb");
    FILE* fb = std::fopen(a.rest[1].c_str(), "rb");
    if (!fa || !fb) {
        std::fprintf(stderr, "vyr-make-noise: %s: %s\n", (!fa ? a.rest[0] : a.rest[1]).c_str(),
                     std::strerror(errno));
        return 1;
    }
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    // The clean frames one ahead of the test frames, for the moving mask.
    std::vector<uint8_t> ba(pixels * 4), bb(pixels * 4);
    std::vector<double> prev(pixels), cur(pixels), next(pixels), lb(pixels);
    double squares = 0, ssimSum = 0;
    unsigned long long samples = 0;
    int frames = 0;
    RegionErrors regions;
    std::vector<uint8_t> curBytes(pixels * 4);
    bool haveCur = std::fread(curBytes.data(), 1, curBytes.size(), fa) == curBytes.size();
    if (haveCur)
        lumaOf(curBytes, cur);
    while (haveCur) {
        const size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        if (nb != bb.size()) {
            std::fprintf(stderr, "vyr-make-noise: the files differ in length at frame %d\n",
                         frames);
            return 1;
        }
        // Reads one clean frame ahead: while test frame k is scored, this fetches clean frame k +
        // 1, which also tells whether the loop goes on.
        const size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        if (na != 0 && na != ba.size()) {
            std::fprintf(stderr, "vyr-make-noise: %s ends inside a frame\n", a.rest[0].c_str());
            return 1;
        }
        const bool haveNext = na != 0;
        if (haveNext)
            lumaOf(ba, next);
        for (size_t i = 0; i < curBytes.size(); ++i)
            if (i % 4 != 3) {
                const double d = static_cast<double>(curBytes[i]) - bb[i];
                squares += d * d;
                ++samples;
            }
        lumaOf(bb, lb);
        ssimSum += ssim(cur, lb, a.width, a.height);
        regions.add(prev, cur, haveNext ? &next : nullptr, lb, frames == 0);
        ++frames;
        // Rotates the buffers without copying. next receives the storage of the old prev and is
        // overwritten by the following read. After the last frame cur holds stale data, but
        // haveCur is then false and ends the loop.
        prev.swap(cur);
        cur.swap(next);
        curBytes.swap(ba);
        haveCur = haveNext;
    }
    // The clean file is used up here, so a single further byte means that the test file is longer.
    if (std::fread(bb.data(), 1, 1, fb) == 1) {
        std::fprintf(stderr, "vyr-make-noise: the files differ in length at frame %d\n", frames);
        return 1;
    }
    if (frames == 0)
        usage("no frames");
    const double mse = squares / static_cast<double>(samples);
    const double moving = static_cast<double>(regions.count[1]) /
                          static_cast<double>(regions.count[0] + regions.count[1]);
    // Equal files have no finite PSNR and print 99. If all samples were off by one level, mse
    // would be 1 and the result 48.13. The moving region is printed before the still one.
    std::printf("%.2f %.4f %s %s %.3f\n", mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse),
                ssimSum / frames, regions.rmse(1).c_str(), regions.rmse(0).c_str(), moving);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        usage("which job: add or score");
    const std::string job = argv[1];
    // Options are parsed before the job name is checked, so an unknown job without --size is
    // reported as a missing size.
    const Args a = parse(argc, argv);
    if (job == "add")
        return addNoise(a);
    if (job == "score")
        return score(a);
    usage("unknown job '" + job + "'");
}

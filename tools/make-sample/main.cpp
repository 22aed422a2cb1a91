// vyr-make-sample: the frames of the sample clip, made from the test scene,
// and the PSNR of raw frames against them. The demo and the peer comparison
// use it so that the clean reference is always at hand.
//
//   vyr-make-sample frames [--clean] [--size WxH] [--frames N] [--cut N]
//                          [--sigma S] [--seed N]     raw BGRA frames to stdout
//   vyr-make-sample psnr --size WxH CLEAN TEST         PSNR of TEST against CLEAN
#include "support/testdata.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Defaults for both jobs, so psnr also assumes 320x180 unless told otherwise. `clean` takes
// precedence over sigma, and `files` gathers the arguments that are not options.
struct Settings {
    int width = 320, height = 180;
    int frames = 48;
    int cut = 24;
    double sigma = 6.0;
    unsigned long long seed = 1;
    bool clean = false;
    std::vector<std::string> files;
};

// Being noreturn, it lets callers go on as if their check had passed, without a return of their
// own. Exit code 2 marks a wrong command line; failures with files give 1.
[[noreturn]] void usage(const std::string& why)
{
    std::fprintf(stderr,
                 "vyr-make-sample: %s\n"
                 "usage: vyr-make-sample frames [--clean] [--size WxH] [--frames N] [--cut N]"
                 " [--sigma S] [--seed N]\n"
                 "       vyr-make-sample psnr --size WxH CLEAN TEST\n",
                 why.c_str());
    std::exit(2);
}

long number(const char* text, long lo, long hi)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise condemn a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // A character left at `end` means trailing text: "12x" stops at the x and is refused.
    if (errno || *end || v < lo || v > hi)
        usage(std::string("bad number '") + text + "'");
    return v;
}

// Starts at 2 because argv[1] is the job. A lone "-" counts as a file name, not as an option.
Settings parse(int argc, char** argv)
{
    Settings s;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference and moves it on, so the loop does not read an option's value as
        // the next argument.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--clean")
            s.clean = true;
        else if (a == "--size") {
            const char* v = value();
            if (std::sscanf(v, "%dx%d", &s.width, &s.height) != 2 || s.width < 1 || s.height < 1 ||
                s.width > 8192 || s.height > 8192)
                usage(std::string("bad size '") + v + "'");
        } else if (a == "--frames")
            s.frames = static_cast<int>(number(value(), 1, 100000));
        else if (a == "--cut")
            s.cut = static_cast<int>(number(value(), 0, 100000));
        else if (a == "--sigma") {
            const char* v = value();
            char* end = nullptr;
            s.sigma = std::strtod(v, &end);
            // Written as a negated range so that "nan", which strtod accepts, is refused: each
            // comparison with it is false.
            if (*end || !(s.sigma >= 0 && s.sigma <= 100))
                usage(std::string("bad sigma '") + v + "'");
        } else if (a == "--seed")
            s.seed = static_cast<unsigned long long>(number(value(), 0, 1L << 30));
        else if (a.size() > 1 && a[0] == '-')
            usage("unknown option " + a);
        else
            s.files.push_back(a);
    }
    return s;
}

int writeFrames(const Settings& s)
{
    testdata::Frame frame(s.width, s.height);
    for (int i = 0; i < s.frames; ++i) {
        // Clean frames take the same path with a noise strength of 0, keeping index, cut and seed
        // as in a noisy run.
        testdata::noisyClipFrame(frame, i, s.cut, s.clean ? 0.0 : s.sigma, s.seed);
        const std::vector<uint8_t> bytes = testdata::packed(frame);
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            std::fprintf(stderr, "vyr-make-sample: cannot write: %s\n", std::strerror(errno));
            return 1;
        }
    }
    // Output may still sit in the stdio buffer, so a full disk or a closed pipe can show up only
    // here.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// PSNR over the colour bytes of all frames (the fourth byte is not compared).
int comparePsnr(const Settings& s)
{
    if (s.files.size() != 2)
        usage("psnr wants two files");
    FILE* a = std::fopen(s.files[0].c_str(), "rb");
    FILE* b = std::fopen(s.files[1].c_str(), "rb");
    if (!a || !b) {
        std::fprintf(stderr, "vyr-make-sample: %s: %s\n", (!a ? s.files[0] : s.files[1]).c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Must match how the frames were written, as the files carry no header: 320x180 is 230400
    // bytes a frame.
    const size_t bytes = static_cast<size_t>(s.width) * s.height * 4;
    std::vector<uint8_t> fa(bytes), fb(bytes);
    double sum = 0;
    unsigned long long samples = 0;
    int frames = 0;
    for (;;) {
        // Both files are read before either count is judged. Two zeros are a common end; if only
        // one file ends, the lengths differ and no figure is printed.
        const size_t na = std::fread(fa.data(), 1, bytes, a);
        const size_t nb = std::fread(fb.data(), 1, bytes, b);
        if (na == 0 && nb == 0)
            break;
        if (na != bytes || nb != bytes) {
            std::fprintf(stderr, "vyr-make-sample: the two files differ in length at frame %d\n",
                         frames);
            return 1;
        }
        for (size_t i = 0; i < bytes; ++i) {
            if (i % 4 == 3)
                continue;
            const double d = static_cast<double>(fa[i]) - fb[i];
            sum += d * d;
            ++samples;
        }
        ++frames;
    }
    // Without a frame there are no samples, and the mean below would divide by zero.
    if (frames == 0) {
        std::fprintf(stderr, "vyr-make-sample: no frames\n");
        return 1;
    }
    // One mean over all frames, not an average of PSNRs per frame. If each sample is off by 5, the
    // mean is 25 and the result 10 * log10(65025 / 25), or 34.15.
    const double mse = sum / static_cast<double>(samples);
    // Identical colours would divide by zero in the formula, so "inf" is printed outright.
    if (mse == 0)
        std::printf("inf\n");
    else
        std::printf("%.2f\n", 10.0 * std::log10(255.0 * 255.0 / mse));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        usage("which job: frames or psnr");
    const std::string job = argv[1];
    // Options are parsed before the job name is checked, so with both wrong the option is the one
    // reported.
    const Settings s = parse(argc, argv);
    if (job == "frames")
        return writeFrames(s);
    if (job == "psnr")
        return comparePsnr(s);
    usage("unknown job '" + job + "'");
}

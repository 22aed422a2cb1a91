// vyr-render-motion: camera motion over a still picture, for the quality bench.
//
//   vyr-render-motion --source WxH --size WxH --frames N [MOTION...] < picture.bgra > clip.bgra
//
// MOTION (all optional; positions in output pixels, so a pan of 1.3 moves the
// picture by 1.3 output pixels a frame whatever the scale):
//   --scale S        source pixels per output pixel at the first frame (1)
//   --center X,Y     the first frame's centre, in source pixels (the picture's)
//   --pan DX,DY      the camera moves this far every frame
//   --zoom Z         the scale is multiplied by Z every frame (below 1 zooms in)
//   --rotate DEG     the camera turns this far every frame
//   --shake A[,SEED] handheld shake: smooth offsets of up to A output pixels and
//                    A/8 degrees, a few slow sines with seeded phases
//
// Every output pixel averages a grid of bilinear samples over its footprint in
// the picture, so motion is sub-pixel and a downscaled picture does not alias.
// A path that leaves the picture is an error rather than an edge smear.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

[[noreturn]] void usage(const std::string& why)
{
    std::fprintf(stderr,
                 "vyr-render-motion: %s\n"
                 "usage: vyr-render-motion --source WxH --size WxH --frames N [--scale S]"
                 " [--center X,Y] [--pan DX,DY] [--zoom Z] [--rotate DEG] [--shake A[,SEED]]"
                 " < PICTURE > CLIP\n",
                 why.c_str());
    std::exit(2);
}

struct Motion {
    int sourceWidth = 0, sourceHeight = 0;
    int width = 0, height = 0;
    int frames = 0;
    double scale = 1;
    double centerX = -1, centerY = -1;
    double panX = 0, panY = 0;
    double zoom = 1;
    double rotate = 0; // degrees a frame
    double shake = 0;
    unsigned shakeSeed = 1;
};

void sizeArg(const char* text, int& w, int& h)
{
    if (std::sscanf(text, "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        usage(std::string("bad size '") + text + "'");
}

double numberArg(const char* text)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end || !std::isfinite(v))
        usage(std::string("bad number '") + text + "'");
    return v;
}

void pairArg(const char* text, double& a, double& b)
{
    const char* comma = std::strchr(text, ',');
    if (!comma)
        usage(std::string("'") + text + "' is not a pair X,Y");
    a = numberArg(std::string(text, comma).c_str());
    b = numberArg(comma + 1);
}

Motion parse(int argc, char** argv)
{
    Motion m;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            usage(a + " needs a value");
        const char* v = argv[++i];
        if (a == "--source")
            sizeArg(v, m.sourceWidth, m.sourceHeight);
        else if (a == "--size")
            sizeArg(v, m.width, m.height);
        else if (a == "--frames") {
            m.frames = static_cast<int>(numberArg(v));
            if (m.frames < 1 || m.frames > 100000)
                usage("bad frame count");
        } else if (a == "--scale") {
            m.scale = numberArg(v);
            if (!(m.scale > 0.05 && m.scale < 100))
                usage("bad scale");
        } else if (a == "--center")
            pairArg(v, m.centerX, m.centerY);
        else if (a == "--pan")
            pairArg(v, m.panX, m.panY);
        else if (a == "--zoom") {
            m.zoom = numberArg(v);
            if (!(m.zoom > 0.5 && m.zoom < 2))
                usage("bad zoom");
        } else if (a == "--rotate")
            m.rotate = numberArg(v);
        else if (a == "--shake") {
            double seed = 1;
            if (std::strchr(v, ','))
                pairArg(v, m.shake, seed);
            else
                m.shake = numberArg(v);
            m.shakeSeed = static_cast<unsigned>(seed);
        } else
            usage("unknown option '" + a + "'");
    }
    if (m.sourceWidth == 0 || m.width == 0 || m.frames == 0)
        usage("--source, --size and --frames are needed");
    if (m.centerX < 0) {
        m.centerX = m.sourceWidth / 2.0;
        m.centerY = m.sourceHeight / 2.0;
    }
    return m;
}

// Smooth handheld offsets: two sines per axis with seeded frequencies and phases.
struct Shake {
    double freq[3][2], phase[3][2];
    double amplitude;
    explicit Shake(double a, unsigned seed) : amplitude(a)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> slow(0.04, 0.10), fast(0.13, 0.28),
            turn(0, 2 * M_PI);
        for (int axis = 0; axis < 3; ++axis) {
            freq[axis][0] = slow(rng);
            freq[axis][1] = fast(rng);
            phase[axis][0] = turn(rng);
            phase[axis][1] = turn(rng);
        }
    }
    double at(int axis, int frame) const
    {
        const double t = 2 * M_PI * frame;
        return amplitude * (0.65 * std::sin(freq[axis][0] * t + phase[axis][0]) +
                            0.35 * std::sin(freq[axis][1] * t + phase[axis][1]));
    }
};

struct Camera {
    double cx, cy, scale, angle; // centre in source pixels, source px per output px, radians
};

Camera cameraAt(const Motion& m, const Shake& shake, int frame)
{
    Camera c;
    c.scale = m.scale * std::pow(m.zoom, frame);
    c.angle = (m.rotate * frame + shake.at(2, frame) / 8) * M_PI / 180;
    // Pan and shake are in output pixels of the current frame's scale.
    double px = m.panX * frame, py = m.panY * frame;
    if (m.zoom != 1) { // the pan so far, each step at that step's scale
        px = py = 0;
        for (int f = 0; f < frame; ++f) {
            const double s = std::pow(m.zoom, f);
            px += m.panX * s, py += m.panY * s;
        }
    }
    c.cx = m.centerX + m.scale * px + c.scale * shake.at(0, frame);
    c.cy = m.centerY + m.scale * py + c.scale * shake.at(1, frame);
    return c;
}

class Picture {
public:
    Picture(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {}
    // Bilinear sample of channel ch at (x, y), pixel centres at integer + 0.5.
    double sample(double x, double y, int ch) const
    {
        x -= 0.5, y -= 0.5;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        const auto at = [&](int xx, int yy) {
            xx = xx < 0 ? 0 : (xx >= width ? width - 1 : xx);
            yy = yy < 0 ? 0 : (yy >= height ? height - 1 : yy);
            return static_cast<double>(bytes[(static_cast<size_t>(yy) * width + xx) * 4 + ch]);
        };
        return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
               fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
    }
    int width, height;
    std::vector<uint8_t> bytes;
};

bool inside(const Picture& p, double x, double y)
{
    return x >= 0 && y >= 0 && x <= p.width && y <= p.height;
}

} // namespace

int main(int argc, char** argv)
{
    const Motion m = parse(argc, argv);
    Picture picture(m.sourceWidth, m.sourceHeight);
    if (std::fread(picture.bytes.data(), 1, picture.bytes.size(), stdin) != picture.bytes.size())
        usage("the picture on stdin is shorter than --source says");
    const Shake shake(m.shake, m.shakeSeed);
    std::vector<uint8_t> out(static_cast<size_t>(m.width) * m.height * 4);
    for (int f = 0; f < m.frames; ++f) {
        const Camera c = cameraAt(m, shake, f);
        const double ca = std::cos(c.angle) * c.scale, sa = std::sin(c.angle) * c.scale;
        const auto map = [&](double u, double v, double& x, double& y) {
            u -= m.width / 2.0, v -= m.height / 2.0;
            x = c.cx + ca * u - sa * v;
            y = c.cy + sa * u + ca * v;
        };
        for (const double cu : {0.0, static_cast<double>(m.width)})
            for (const double cv : {0.0, static_cast<double>(m.height)}) {
                double x, y;
                map(cu, cv, x, y);
                if (!inside(picture, x, y)) {
                    std::fprintf(stderr, "vyr-render-motion: frame %d leaves the picture\n", f);
                    return 1;
                }
            }
        // Samples per output pixel and axis: enough to cover its footprint.
        const int n = std::max(1, std::min(8, static_cast<int>(std::ceil(c.scale * 1.5))));
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                double sum[3] = {0, 0, 0};
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        double sx, sy;
                        map(x + (i + 0.5) / n, y + (j + 0.5) / n, sx, sy);
                        for (int ch = 0; ch < 3; ++ch)
                            sum[ch] += picture.sample(sx, sy, ch);
                    }
                uint8_t* px = &out[(static_cast<size_t>(y) * m.width + x) * 4];
                for (int ch = 0; ch < 3; ++ch)
                    px[ch] = static_cast<uint8_t>(std::lround(sum[ch] / (n * n)));
                px[3] = 255;
            }
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
            std::fprintf(stderr, "vyr-render-motion: cannot write: %s\n", std::strerror(errno));
            return 1;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

#pragma once
// The full-viewport quad of a pass with up to eight texture-coordinate sets,
// computed once so that every fragment samples texel centres.

// One component (s, t, p or q) of a coordinate set: fragment j along the axis
// receives (offset + j * step + 0.5) / (scale * E), E = extent or, when extent
// is 0, the number of fragments along the axis.
struct TexCoordRamp {
    int axis = 0; // 0: left to right; otherwise bottom to top
    int extent = 0;
    int offset = 0;
    int step = 1;
    int scale = 1;
};

struct TexCoordSet {
    float coordinates[16] = {}; // (s, t, p, q) of vertex 0, 1, 2, 3
    bool enabled = false;
    int horizontalExtent = 0;
    int verticalExtent = 0;
};

class ScreenQuad {
public:
    // All sets disabled, viewport (0, 0, width, height).
    ScreenQuad(int width, int height);

    // Fills set `index` (0-7) from the ramps of s, t, p and q and enables it.
    // Throws GL::Exception for a ramp whose divisor scale * E is 0.
    void setTexCoords(int index, const TexCoordRamp& s, const TexCoordRamp& t,
                      const TexCoordRamp& p, const TexCoordRamp& q);
    // For the shaders that read only s and t: p and q get a ramp that is
    // never read.
    void setTexCoords(int index, const TexCoordRamp& s, const TexCoordRamp& t)
    {
        setTexCoords(index, s, t, unusedRamp, unusedRamp);
    }
    // Viewport, vertex array and the texture-coordinate arrays of units 0-7.
    // The arrays point into this object: it must stay in place until draw.
    void apply() const;
    void draw() const;

    const TexCoordSet& texCoordSet(int index) const { return sets[index]; }

    static constexpr int setCount = 8;
    static constexpr TexCoordRamp unusedRamp{1, 0, 0, 1, 1};

private:
    TexCoordSet sets[setCount];
    int viewport[4];
};

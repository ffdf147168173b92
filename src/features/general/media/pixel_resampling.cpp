#include "features/general/media/pixel_resampling.h"

#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Splits rows into bands and runs them on the pool; the calling thread takes
// part, so this is safe from a pool worker too.
void forRowBands(int rows, const std::function<void(int, int)> &work)
{
    constexpr int kRowsPerBand = 64;
    if (rows <= kRowsPerBand) {
        work(0, rows);
        return;
    }
    QList<std::pair<int, int>> bands;
    for (int begin = 0; begin < rows; begin += kRowsPerBand)
        bands.append({begin, std::min(rows, begin + kRowsPerBand)});
    QtConcurrent::blockingMap(bands, [&work](const std::pair<int, int> &band) { work(band.first, band.second); });
}

inline int channel(quint32 pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// x·a + y·b per channel with a + b = 256, rounded: two channels at a time
// (no channel can carry into the next: 255 × 256 + 128 < 65536).
inline quint32 lerp256(quint32 x, int a, quint32 y, int b)
{
    const quint32 ua = quint32(a);
    const quint32 ub = quint32(b);
    const quint32 redBlue = (((x & 0xFF00FF) * ua + (y & 0xFF00FF) * ub + 0x800080) >> 8) & 0xFF00FF;
    const quint32 alphaGreen = (((x >> 8) & 0xFF00FF) * ua + ((y >> 8) & 0xFF00FF) * ub + 0x800080) & 0xFF00FF00;
    return alphaGreen | redBlue;
}

// Weighted mix of four pixels; weights in 1/256.
inline quint32 mix4(quint32 p00, quint32 p10, quint32 p01, quint32 p11, int wx, int wy)
{
    const quint32 top = lerp256(p00, 256 - wx, p10, wx);
    const quint32 bottom = lerp256(p01, 256 - wx, p11, wx);
    return lerp256(top, 256 - wy, bottom, wy);
}

inline quint32 sampleBilinear(const PixelView &source, double sx, double sy)
{
    // Out-of-range and non-finite positions take the nearest edge.
    if (!std::isfinite(sx))
        sx = 0;
    if (!std::isfinite(sy))
        sy = 0;
    sx = std::clamp(sx, -1.0, double(source.width));
    sy = std::clamp(sy, -1.0, double(source.height));
    const double fx0 = std::floor(sx);
    const double fy0 = std::floor(sy);
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const int wx = int((sx - fx0) * 256.0 + 0.5);
    const int wy = int((sy - fy0) * 256.0 + 0.5);
    const int lastX = source.width - 1;
    const int lastY = source.height - 1;
    const int xa = std::clamp(x0, 0, lastX);
    const int xb = std::clamp(x0 + 1, 0, lastX);
    const quint32 *rowA = source.row(std::clamp(y0, 0, lastY));
    const quint32 *rowB = source.row(std::clamp(y0 + 1, 0, lastY));
    return mix4(rowA[xa], rowA[xb], rowB[xa], rowB[xb], wx, wy);
}

// Keys' cubic convolution kernel with a = −0.5.
double cubicKernel(double x)
{
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

constexpr int kWeightBits = 14;

// For each output index: the first source index and integer weights (sum 1 << 14).
struct AxisTaps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> weights; // `stride` a row
    int stride = 0;
};

AxisTaps axisTaps(int inSize, int outSize)
{
    const double scale = double(inSize) / double(outSize);
    const double filterScale = std::max(scale, 1.0);
    const double support = 2.0 * filterScale;
    AxisTaps taps;
    taps.stride = int(std::ceil(support)) * 2 + 1;
    taps.first.resize(outSize);
    taps.count.resize(outSize);
    taps.weights.assign(size_t(outSize) * taps.stride, 0);
    std::vector<double> w(taps.stride);
    for (int i = 0; i < outSize; ++i) {
        const double center = (i + 0.5) * scale - 0.5;
        const int begin = int(std::floor(center - support)) + 1;
        const int end = std::min(int(std::ceil(center + support)), begin + taps.stride);
        // Source indices are clamped to the edge; equal indices share one weight.
        const int lo = std::clamp(begin, 0, inSize - 1);
        const int hi = std::clamp(end - 1, 0, inSize - 1);
        const int n = hi - lo + 1;
        std::fill(w.begin(), w.begin() + n, 0.0);
        double sum = 0;
        for (int j = begin; j < end; ++j) {
            const double k = cubicKernel((j - center) / filterScale);
            w[std::clamp(j, 0, inSize - 1) - lo] += k;
            sum += k;
        }
        taps.first[i] = lo;
        taps.count[i] = n;
        int *dst = taps.weights.data() + size_t(i) * taps.stride;
        int total = 0;
        int largest = 0;
        for (int k = 0; k < n; ++k) {
            dst[k] = int(std::lround(w[k] / sum * (1 << kWeightBits)));
            total += dst[k];
            if (dst[k] > dst[largest])
                largest = k;
        }
        dst[largest] += (1 << kWeightBits) - total;
    }
    return taps;
}

inline quint32 packClamped(const int acc[4])
{
    int a = std::clamp((acc[3] + (1 << (kWeightBits - 1))) >> kWeightBits, 0, 255);
    quint32 out = quint32(a) << 24;
    for (int c = 0; c < 3; ++c) {
        const int v = std::clamp((acc[c] + (1 << (kWeightBits - 1))) >> kWeightBits, 0, a);
        out |= quint32(v) << (c * 8);
    }
    return out;
}

} // namespace

void blendQuadBilinear(const PixelView &source, const SourceQuad &quad, const MutablePixelView &out)
{
    if (source.width <= 0 || source.height <= 0 || out.width <= 0 || out.height <= 0)
        return;
    // A one-pixel side has no span to divide: it samples the middle.
    const double uStep = out.width > 1 ? 1.0 / double(out.width - 1) : 0.0;
    const double uStart = out.width > 1 ? 0.0 : 0.5;
    const double vStep = out.height > 1 ? 1.0 / double(out.height - 1) : 0.0;
    const double vStart = out.height > 1 ? 0.0 : 0.5;
    forRowBands(out.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const double v = vStart + y * vStep;
            // Along a row the blend is linear in u: from the left edge point to the right one.
            const double ax = quad.topLeft.x + (quad.bottomLeft.x - quad.topLeft.x) * v;
            const double ay = quad.topLeft.y + (quad.bottomLeft.y - quad.topLeft.y) * v;
            const double bx = quad.topRight.x + (quad.bottomRight.x - quad.topRight.x) * v;
            const double by = quad.topRight.y + (quad.bottomRight.y - quad.topRight.y) * v;
            quint32 *dst = out.row(y);
            for (int x = 0; x < out.width; ++x) {
                const double u = uStart + x * uStep;
                dst[x] = sampleBilinear(source, ax + (bx - ax) * u, ay + (by - ay) * u);
            }
        }
    });
}

void resizeBicubic(const PixelView &source, const MutablePixelView &out)
{
    if (source.width <= 0 || source.height <= 0 || out.width <= 0 || out.height <= 0)
        return;
    const AxisTaps across = axisTaps(source.width, out.width);
    const AxisTaps down = axisTaps(source.height, out.height);
    // Across first into a picture of the output's width and the source's height.
    // Not zeroed first: every element is written, and the pages are touched by the bands in parallel.
    const auto middleStore = std::make_unique_for_overwrite<quint32[]>(size_t(out.width) * source.height);
    quint32 *const middle = middleStore.get();
    forRowBands(source.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const quint32 *src = source.row(y);
            quint32 *dst = middle + size_t(y) * out.width;
            for (int x = 0; x < out.width; ++x) {
                const int *w = across.weights.data() + size_t(x) * across.stride;
                const quint32 *p = src + across.first[x];
                int acc[4] = {0, 0, 0, 0};
                for (int k = 0; k < across.count[x]; ++k) {
                    for (int c = 0; c < 4; ++c)
                        acc[c] += channel(p[k], c * 8) * w[k];
                }
                dst[x] = packClamped(acc);
            }
        }
    });
    forRowBands(out.height, [&](int begin, int end) {
        // Row by row of the middle picture, so memory is read in order.
        std::vector<int> acc(size_t(out.width) * 4);
        for (int y = begin; y < end; ++y) {
            std::fill(acc.begin(), acc.end(), 0);
            const int *w = down.weights.data() + size_t(y) * down.stride;
            for (int k = 0; k < down.count[y]; ++k) {
                const quint32 *src = middle + size_t(down.first[y] + k) * out.width;
                const int weight = w[k];
                int *a = acc.data();
                for (int x = 0; x < out.width; ++x, a += 4) {
                    const quint32 p = src[x];
                    a[0] += int(p & 0xFF) * weight;
                    a[1] += int((p >> 8) & 0xFF) * weight;
                    a[2] += int((p >> 16) & 0xFF) * weight;
                    a[3] += int(p >> 24) * weight;
                }
            }
            quint32 *dst = out.row(y);
            for (int x = 0; x < out.width; ++x)
                dst[x] = packClamped(acc.data() + size_t(x) * 4);
        }
    });
}

PixelSize cappedLongerSide(PixelSize size, int cap)
{
    if (size.width <= cap && size.height <= cap)
        return size;
    if (size.width < size.height) {
        const int width = int(std::lround(double(size.width) * cap / size.height));
        return {std::max(1, width), cap};
    }
    const int height = int(std::lround(double(size.height) * cap / size.width));
    return {cap, std::max(1, height)};
}

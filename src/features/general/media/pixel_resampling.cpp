#include "features/general/media/pixel_resampling.h"

#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
    int maxCount = 0;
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
        taps.maxCount = std::max(taps.maxCount, n);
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

// Both passes sum fixed-length runs of bytes, loops the compiler turns into
// vector code. Sums are 32-bit of 16-bit products: exact, so the result does
// not depend on the order of the taps.
constexpr int kBlockPixels = 4; // a run of one row, down
constexpr int kBlockBytes = kBlockPixels * 4;
constexpr int kRowsAcross = 4; // rows scaled across together, side by side
constexpr int kAcrossBytes = kRowsAcross * 4;

// Rounds sums to bytes, clamped to 0..255. Where every alpha is 255 (an
// opaque picture: its weights sum to exactly 1 << 14) that is all the clamp
// to alpha would do.
template<int Bytes>
inline void roundOpaque(const qint32 *acc, uchar *out)
{
    for (int i = 0; i < Bytes; ++i)
        out[i] = uchar(std::clamp((acc[i] + (1 << (kWeightBits - 1))) >> kWeightBits, 0, 255));
}

template<int Bytes>
inline void roundPremultiplied(const qint32 *acc, uchar *out)
{
    for (int j = 0; j < Bytes / 4; ++j) {
        const int pixelAcc[4] = {acc[j * 4], acc[j * 4 + 1], acc[j * 4 + 2], acc[j * 4 + 3]};
        const quint32 p = packClamped(pixelAcc);
        std::memcpy(out + j * 4, &p, 4);
    }
}

std::vector<qint16> shortWeights(const AxisTaps &taps)
{
    return std::vector<qint16>(taps.weights.begin(), taps.weights.end());
}

// kRowsAcross source rows side by side: pixel x of each, one after another,
// so one column of them is a run of kAcrossBytes.
void interleaveRows(const quint32 *const rows[kRowsAcross], int width, quint32 *out)
{
    for (int x = 0; x < width; ++x)
        for (int r = 0; r < kRowsAcross; ++r)
            out[size_t(x) * kRowsAcross + r] = rows[r][x];
}

// The interleaved rows scaled across, each into its row of `out`.
void resampleRowsAcross(const uchar *interleaved, const AxisTaps &taps, const qint16 *weights, int outWidth,
                        bool opaque, uchar *const out[kRowsAcross])
{
    for (int x = 0; x < outWidth; ++x) {
        const uchar *src = interleaved + size_t(taps.first[x]) * kAcrossBytes;
        const qint16 *w = weights + size_t(x) * taps.stride;
        qint32 acc[kAcrossBytes] = {};
        for (int k = 0; k < taps.count[x]; ++k, src += kAcrossBytes) {
            const qint16 weight = w[k];
            for (int i = 0; i < kAcrossBytes; ++i)
                acc[i] += qint16(src[i]) * weight;
        }
        uchar pixels[kAcrossBytes];
        if (opaque)
            roundOpaque<kAcrossBytes>(acc, pixels);
        else
            roundPremultiplied<kAcrossBytes>(acc, pixels);
        for (int r = 0; r < kRowsAcross; ++r)
            std::memcpy(out[r] + size_t(x) * 4, pixels + r * 4, 4);
    }
}

bool rowOpaque(const quint32 *row, int width)
{
    quint32 all = 0xFFFFFFFFu;
    int x = 0;
    for (; x + kBlockPixels <= width; x += kBlockPixels) {
        quint32 block[kBlockPixels];
        std::memcpy(block, row + x, sizeof block);
        for (int j = 0; j < kBlockPixels; ++j)
            all &= block[j];
    }
    for (; x < width; ++x)
        all &= row[x];
    return (all >> 24) == 0xFF;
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

// Rows per band of output rows; fixed, so the bands and the pixels do not
// depend on the number of threads.
constexpr int kResizeBandRows = 64;

struct StreamedBicubicResize::State
{
    State(const PixelView &from, const MutablePixelView &to)
        : source(from)
        , out(to)
        , across(axisTaps(from.width, to.width))
        , down(axisTaps(from.height, to.height))
        , acrossWeights(shortWeights(across))
        , downWeights(shortWeights(down))
        , outBytes(size_t(to.width) * 4)
        // Rows scaled across are padded to whole runs for the pass down.
        , middleBytes((outBytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes)
        // The rows one output row needs, and those scaled with the last of them.
        , ring(down.maxCount + kRowsAcross - 1)
    {
        for (int begin = 0; begin < to.height; begin += kResizeBandRows) {
            const int end = std::min(to.height, begin + kResizeBandRows);
            // Rows are scaled across kRowsAcross at a time from the band's first.
            int last = down.first[begin];
            for (int y = begin; y < end; ++y)
                last = std::max(last, down.first[y] + down.count[y]);
            bands.push_back({begin, end, std::min(from.height, last + kRowsAcross - 1)});
        }
    }

    void runBand(int begin, int end) const;

    // Runs bands whose source rows are ready until none is left.
    void runReadyBands()
    {
        std::unique_lock lock(mutex);
        while (!stopped && nextBand < int(bands.size()) && bands[nextBand].sourceRows <= readyRows) {
            const Band band = bands[nextBand++];
            ++running;
            lock.unlock();
            runBand(band.begin, band.end);
            lock.lock();
            if (--running == 0)
                idle.notify_all();
        }
    }

    void waitIdle()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return running == 0; });
    }

    struct Band
    {
        int begin;
        int end;
        int sourceRows; // source rows [0, sourceRows) it reads
    };

    const PixelView source;
    const MutablePixelView out;
    const AxisTaps across;
    const AxisTaps down;
    const std::vector<qint16> acrossWeights;
    const std::vector<qint16> downWeights;
    const size_t outBytes;
    const size_t middleBytes;
    const int ring;
    std::vector<Band> bands;

    std::mutex mutex;
    std::condition_variable idle;
    int readyRows = 0;
    int nextBand = 0;
    int running = 0;
    bool stopped = false;
};

void StreamedBicubicResize::State::runBand(int begin, int end) const
{
    // The band's source rows scaled across, each once and in order, into a
    // ring; a row is dropped once no later output row needs it.
    std::vector<uchar> middle(middleBytes * ring);
    std::vector<char> middleOpaque(ring);
    std::vector<quint32> interleaved(size_t(source.width) * kRowsAcross);
    std::vector<const uchar *> rows(ring);
    int next = down.first[begin];
    for (int y = begin; y < end; ++y) {
        const int first = down.first[y];
        const int count = down.count[y];
        for (next = std::max(next, first); next < first + count; next += kRowsAcross) {
            // Past the last source row, the last row stands in (and is not kept).
            const quint32 *src[kRowsAcross];
            uchar *dst[kRowsAcross];
            bool opaque = true;
            for (int r = 0; r < kRowsAcross; ++r) {
                src[r] = source.row(std::min(next + r, source.height - 1));
                dst[r] = middle.data() + size_t((next + r) % ring) * middleBytes;
                opaque = opaque && rowOpaque(src[r], source.width);
            }
            interleaveRows(src, source.width, interleaved.data());
            resampleRowsAcross(reinterpret_cast<const uchar *>(interleaved.data()), across, acrossWeights.data(),
                               out.width, opaque, dst);
            for (int r = 0; r < kRowsAcross; ++r)
                middleOpaque[(next + r) % ring] = opaque;
        }
        bool opaque = true;
        for (int k = 0; k < count; ++k) {
            const int slot = (first + k) % ring;
            rows[k] = middle.data() + size_t(slot) * middleBytes;
            opaque = opaque && middleOpaque[slot];
        }
        // Down, over the row a run at a time.
        const qint16 *w = downWeights.data() + size_t(y) * down.stride;
        uchar *dst = reinterpret_cast<uchar *>(out.row(y));
        for (size_t offset = 0; offset < outBytes; offset += kBlockBytes) {
            qint32 acc[kBlockBytes] = {};
            for (int k = 0; k < count; ++k) {
                const uchar *src = rows[k] + offset;
                const qint16 weight = w[k];
                for (int i = 0; i < kBlockBytes; ++i)
                    acc[i] += qint16(src[i]) * weight;
            }
            uchar block[kBlockBytes];
            if (opaque)
                roundOpaque<kBlockBytes>(acc, block);
            else
                roundPremultiplied<kBlockBytes>(acc, block);
            std::memcpy(dst + offset, block, std::min<size_t>(kBlockBytes, outBytes - offset));
        }
    }
}

StreamedBicubicResize::StreamedBicubicResize(const PixelView &source, const MutablePixelView &out)
{
    if (source.width > 0 && source.height > 0 && out.width > 0 && out.height > 0)
        m_state = std::make_shared<State>(source, out);
}

StreamedBicubicResize::~StreamedBicubicResize()
{
    if (!m_state)
        return;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
    }
    m_state->waitIdle();
}

void StreamedBicubicResize::sourceRowsReady(int rows)
{
    if (!m_state)
        return;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->readyRows = std::max(m_state->readyRows, rows);
    }
    // One helper for each band that became ready; a helper runs ready bands
    // until none is left, so a late one ends at once. Each holds the state,
    // which may outlive this object.
    const std::vector<State::Band> &bands = m_state->bands;
    for (; m_readyBands < int(bands.size()) && bands[m_readyBands].sourceRows <= rows; ++m_readyBands)
        QThreadPool::globalInstance()->start([state = m_state] { state->runReadyBands(); });
}

void StreamedBicubicResize::finish()
{
    if (!m_state)
        return;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->readyRows = m_state->source.height;
    }
    // The calling thread takes every band left, so this never waits on a
    // helper still queued (safe from a pool worker, and with one thread).
    m_state->runReadyBands();
    m_state->waitIdle();
}

void resizeBicubic(const PixelView &source, const MutablePixelView &out)
{
    StreamedBicubicResize resize(source, out);
    resize.sourceRowsReady(source.height);
    resize.finish();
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

/*
 * Turns the processor's scope samples and peak levels into an animated scene. Each timer tick runs
 * analyse and then asks for a repaint; paint draws from the stored results and fetches only the
 * voice count itself. The steps of analyse depend on their order: the trace and the spectrum read
 * the history just drained, and the particles need the new level and the new path. Decay and
 * motion are set per tick, so changing the timer interval changes their speed.
 */
#include "ui/pages/Visualizer.h"

#include "engine/wavetables/Fft.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui
{
namespace
{
constexpr int kTimerMs = 16;
// The highest start still leaves room for a whole trace: 3495 + 599 = 4094, inside the 4096
// samples of history.
constexpr int kTriggerSearchHigh = 3495;
constexpr int kTriggerSearchLow = 2297;
constexpr double kDefaultRate = 48000.0;

float fractional(double x) { return float(x - std::floor(x)); }
} // namespace

Visualizer::Visualizer(TonnixProcessor& p) : processor(p)
{
    // Spawning stops at this count, so adding a particle never reallocates.
    particles.reserve(size_t(kMaxParticles));
    setOpaque(true);
    startTimer(kTimerMs);
}

Visualizer::~Visualizer() { stopTimer(); }

void Visualizer::timerCallback()
{
    analyse();
    repaint();
}

void Visualizer::analyse()
{
    const auto w = float(getWidth());
    const auto h = float(getHeight());
    drainScope();
    followLevel();
    buildTrace(w, h);
    analyseSpectrum();
    spawnAndMoveParticles(w, h);
}

// The ring is a single-producer single-consumer queue, so the copy out of it never races
// with the audio thread; everything since the last tick passes through history.
void Visualizer::drainScope()
{
    // Reads until the ring is empty, so a late tick catches up instead of falling behind.
    for (;;)
    {
        // The cap keeps the size of the move below from going negative.
        const int n = std::min(processor.readScope(readBuffer.data()), kHistorySize);
        if (n <= 0)
            return;
        // Drops the oldest n samples and frees the end for the new ones: with n = 256, 3840
        // samples move to the front and the new ones fill 3840..4095. The ranges overlap, hence
        // memmove.
        std::memmove(history, history + n, sizeof(float) * size_t(kHistorySize - n));
        // A non-finite sample would stay in the bands for good (they only decay) and put
        // NaN points into the trace: it shows as silence instead.
        float* fresh = history + kHistorySize - n;
        for (int i = 0; i < n; ++i)
            fresh[i] = std::isfinite(readBuffer[size_t(i)]) ? readBuffer[size_t(i)] : 0.0f;
    }
}

void Visualizer::followLevel()
{
    // Relaxed loads are enough, as each value is only displayed and orders no other data.
    const float published[2] = {processor.peakLeft.load(std::memory_order_relaxed),
                                processor.peakRight.load(std::memory_order_relaxed)};
    for (int i = 0; i < 2; ++i)
    {
        // A non-finite mirror must not poison the held peak for good.
        const float p = std::isfinite(published[i]) ? published[i] : 0.0f;
        // Rises at once and falls by a tenth per tick.
        peaks[i] = std::max(peaks[i] * 0.9f, p);
    }
    // Smoothed and kept within 0..1, which the drawing relies on for opacities. A held peak of
    // 0.625 already counts as full; from silence it lifts the level to 0.15 in one tick.
    level = level * 0.85f + std::min(1.0f, std::max(peaks[0], peaks[1]) * 1.6f) * 0.15f;
    // Advances by 0.004 in silence and by up to 0.024 at full level, wrapping at 1.
    phase = fractional(phase + 0.004 + double(level) * 0.02);
}

void Visualizer::buildTrace(float w, float h)
{
    // Starts the trace at the latest rising zero crossing in the range, so a steady tone appears
    // to stand still. Without a crossing the newest possible start is used.
    triggerIndex = kTriggerSearchHigh;
    for (int j = kTriggerSearchHigh; j >= kTriggerSearchLow; --j)
        if (history[j - 1] < 0.0f && history[j] >= 0.0f)
        {
            triggerIndex = j;
            break;
        }

    // Cleared before the silence test, so a quiet signal leaves an empty path, which means no
    // trace and no sparks.
    scopePath.clear();
    const float* trace = history + triggerIndex;
    float c = 0.0f;
    for (int k = 0; k < kTraceLength; ++k)
        c = std::max(c, std::abs(trace[k]));
    // Also keeps the division below away from zero.
    if (!(c > 0.0001f) || !std::isfinite(c))
        return;
    // Scales the peak to full height, but by no more than 6: a peak of 0.5 is doubled, while one
    // of 0.05 reaches only 0.3 of the height.
    const float gain = std::min(6.0f, 1.0f / c);
    scopePath.preallocateSpace(3 * kTraceLength + 3);
    for (int k = 0; k < kTraceLength; ++k)
    {
        const float x = 30.0f + (w - 60.0f) * float(k) / float(kTraceLength);
        // A full-height trace spans 0.12 h to 0.56 h, just above the horizon at 0.58 h.
        const float y = 0.34f * h - gain * trace[k] * 0.22f * h;
        if (k == 0)
            scopePath.startNewSubPath(x, y);
        else
            scopePath.lineTo(x, y);
    }
}

void Visualizer::analyseSpectrum()
{
    const float* newest = history + (kHistorySize - kFftSize);
    for (int k = 0; k < kFftSize; ++k)
    {
        // A Hann window, which fades both ends of the block so that its cut edges do not smear
        // energy over the bands.
        const double window = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * k / kFftSize);
        spectrum[size_t(k)] = {double(newest[k]) * window, 0.0};
    }
    tx::fftInPlace(spectrum, false);

    double rate = processor.getSampleRate();
    if (!(rate > 0.0))
        rate = kDefaultRate;
    for (int k = 0; k < kNumBands; ++k)
    {
        // Band edges are evenly spaced in pitch, from 30 Hz to 30 * 600 = 18000 Hz.
        const double f0 = 30.0 * std::pow(600.0, double(k) / kNumBands);
        const double f1 = 30.0 * std::pow(600.0, double(k + 1) / kNumBands);
        // Starts at bin 1 to leave out the constant offset and stays below the Nyquist bin, 1024.
        const int b0 = int(juce::jlimit(1.0, 1023.0, f0 / rate * kFftSize));
        const double end = f1 / rate * kFftSize;
        // Gives each band at least one bin. At 48 kHz the first band covers bins 1.28 to 1.43, so
        // it reads bin 1 alone; the next band starts in the same bin.
        const int b1 = end < b0 + 1 ? b0 + 1 : int(std::min(1024.0, end));
        double m = 0.0;
        for (int b = b0; b < b1; ++b)
            m = std::max(m, std::abs(spectrum[size_t(b)]));
        // In an unscaled transform a full-scale sine under this window peaks at 2048 / 4 = 512,
        // which makes it 0 dB. A zero magnitude skips the logarithm.
        const double db = m > 0.0 ? std::max(-84.0, 20.0 * std::log10(m / 512.0)) : -84.0;
        const double v = juce::jlimit(0.0, 1.0, (db + 84.0) / 84.0);
        // Squaring holds quiet bands down: -42 dB gives v = 0.5 and a target of 0.1875. The
        // tallest target is 0.75.
        const float target = float(0.75 * v * v);
        float& band = bands[k];
        // Climbs 60% of the way per tick, but falls by a fixed tenth whatever the target.
        if (band < target)
            band += 0.6f * (target - band);
        else
            band *= 0.9f;
    }
}

void Visualizer::spawnAndMoveParticles(float w, float h)
{
    // No sparks below a level of one ninth; a level of 0.5 gives 4 per tick.
    const int sparks = int(9.0f * level);
    if (sparks > 0 && !scopePath.isEmpty())
    {
        constexpr float tolerance = 0.6f;
        // The length and the points must use the same tolerance, or random distances would not
        // match the measured path.
        const float length = scopePath.getLength({}, tolerance);
        for (int i = 0; i < sparks && int(particles.size()) < kMaxParticles; ++i)
        {
            const auto at = scopePath.getPointAlongPath(random.nextFloat() * length, {}, tolerance);
            Particle p{};
            p.x = at.x;
            p.y = at.y;
            p.vx = (random.nextFloat() - 0.5f) * 1.2f;
            // y grows downwards, so sparks start upwards, faster when loud; the constant added to
            // vy below slows them and pulls them back.
            p.vy = -0.6f - (level + 0.5f) * 2.0f * random.nextFloat();
            p.size = random.nextFloat() * 2.0f + 1.5f;
            p.colour = random.nextBool() ? Palette::cyan : Palette::magenta;
            p.life = 1.0f;
            particles.push_back(p);
        }
    }
    for (auto& p : particles)
    {
        p.x += p.vx;
        p.y += p.vy;
        p.vy += 0.015f;
        // A particle lasts at most 56 ticks, its first move included.
        p.life -= 0.018f;
    }
    particles.erase(std::remove_if(particles.begin(), particles.end(),
                                   [w, h](const Particle& p) {
                                       // Written as a negated range so that a NaN position is
                                       // removed too.
                                       return p.life <= 0.0f || !(p.x >= 0.0f && p.x < w && p.y >= 0.0f && p.y < h);
                                   }),
                    particles.end());
}

// Layers are painted back to front, so the order of the calls decides what covers what.
void Visualizer::paint(juce::Graphics& g)
{
    const auto w = float(getWidth());
    const auto h = float(getHeight());
    const float horizon = 0.58f * h;
    paintLandscape(g, w, h, horizon);
    paintSpectrum(g, w, horizon);
    paintTrace(g, w, horizon);
    paintParticles(g);
    paintMeters(g, w, h);
    paintReadouts(g, w, h);
    g.setColour(Palette::magenta.withAlpha(juce::uint8(0x59)));
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f), 8.0f, 1.0f);
}

void Visualizer::paintLandscape(juce::Graphics& g, float w, float h, float t)
{
    refreshLandscapeCache(g, w, h, t);
    const bool cached = skyAndGround.isValid();
    if (cached)
    {
        // The image is in physical pixels; the inverse scale maps it one to one onto the screen.
        g.drawImageTransformed(skyAndGround, juce::AffineTransform::scale(1.0f / cachedScale));
    }
    else
    {
        g.setGradientFill({juce::Colour(0xff0a0418), 0.0f, 0.0f, juce::Colour(0xff1a0630), 0.0f, t, false});
        g.fillRect(0.0f, 0.0f, w, t);
        g.setGradientFill({juce::Colour(0xff12041f), 0.0f, t, juce::Colour(0xff020107), 0.0f, h, false});
        g.fillRect(0.0f, t, w, h - t);
    }

    // Only the gradient's radius follows the level, from 0.55 h to 0.85 h; the ellipse that bounds
    // it stays fixed.
    const float sunRadius = (0.3f * level + 0.55f) * h;
    g.setGradientFill({Palette::magenta.withAlpha(0.35f * level + 0.35f), w / 2.0f, t,
                       Palette::magenta.withAlpha(0.0f), w / 2.0f + sunRadius, t, true});
    g.fillEllipse(w / 2.0f - 0.35f * w, t - 0.7f * h, 0.7f * w, 1.4f * h);

    for (int i = 0; i < 10; ++i)
    {
        // Ten lines a tenth of a cycle apart run towards the viewer. Squaring e crowds them near
        // the horizon as perspective does: at e = 0.5 a line is a quarter of the way down.
        const float e = fractional(phase + i / 10.0);
        g.setColour(Palette::magenta.withAlpha(0.4f * e + 0.08f));
        g.fillRect(0.0f, std::floor(t + e * e * (h - t)), w, 1.0f);
    }
    if (cached)
    {
        // Images are drawn with the current opacity, which the faint line colour has lowered.
        g.setOpacity(1.0f);
        g.drawImageTransformed(grid, juce::AffineTransform::scale(1.0f / cachedScale).translated(0.0f, float(gridTop)));
    }
    else
    {
        paintPerspectiveGrid(g, w, h, t);
    }
}

void Visualizer::paintPerspectiveGrid(juce::Graphics& g, float w, float h, float t) const
{
    g.setColour(Palette::magenta.withAlpha(juce::uint8(0x2e)));
    // Lines fan out from the centre, from 0.03 w apart at the horizon to 0.16 w at the bottom; the
    // outer ones leave the view.
    for (int i = -14; i <= 14; ++i)
        g.drawLine(w / 2.0f + 0.03f * float(i) * w, t, w / 2.0f + 0.16f * float(i) * w, h, 1.0f);
}

// Only whole pixel scales are cached: a blit at any other scale would resample and soften
// the grid, so those draw directly.
void Visualizer::refreshLandscapeCache(juce::Graphics& g, float w, float h, float t)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale == cachedScale && getLocalBounds() == cachedBounds)
        return;
    // Stored before the scale is judged, so a rejected scale is not tried again on each paint. The
    // images then stay null, which tells paintLandscape to draw directly.
    cachedScale = scale;
    cachedBounds = getLocalBounds();
    skyAndGround = {};
    grid = {};
    if (!(scale >= 1.0f) || scale != std::round(scale) || getWidth() <= 0 || getHeight() <= 0)
        return;

    const int pw = juce::roundToInt(w * scale);
    // Transparent to begin with, as the two fills share the horizon row's pixels and
    // leave it partly see-through just as they do when drawn directly.
    skyAndGround = juce::Image(juce::Image::ARGB, pw, juce::roundToInt(h * scale), true);
    {
        juce::Graphics ig(skyAndGround);
        ig.addTransform(juce::AffineTransform::scale(scale));
        ig.setGradientFill({juce::Colour(0xff0a0418), 0.0f, 0.0f, juce::Colour(0xff1a0630), 0.0f, t, false});
        ig.fillRect(0.0f, 0.0f, w, t);
        ig.setGradientFill({juce::Colour(0xff12041f), 0.0f, t, juce::Colour(0xff020107), 0.0f, h, false});
        ig.fillRect(0.0f, t, w, h - t);
    }
    // The lines start on the horizon; their ends reach half a pixel above it.
    gridTop = std::max(0, int(std::floor(t)) - 1);
    grid = juce::Image(juce::Image::ARGB, pw, std::max(1, juce::roundToInt((h - float(gridTop)) * scale)), true);
    juce::Graphics ig(grid);
    // Shifts first and scales second, so the grid can be drawn in the component's own coordinates.
    ig.addTransform(juce::AffineTransform::translation(0.0f, -float(gridTop)).scaled(scale));
    paintPerspectiveGrid(ig, w, h, t);
}

void Visualizer::paintSpectrum(juce::Graphics& g, float w, float t) const
{
    const float bw = w / float(kNumBands);
    for (int k = 0; k < kNumBands; ++k)
    {
        const float barHeight = t * bands[k] * 0.95f;
        if (!(barHeight >= 0.5f))
            continue;
        const auto c = Palette::cyan.interpolatedWith(Palette::magenta, float(k) / float(kNumBands));
        const float x = float(k) * bw + 1.0f;
        g.setGradientFill({c.withAlpha(juce::uint8(0x8c)), 0.0f, t - barHeight, c.withAlpha(juce::uint8(0x0d)), 0.0f, t, false});
        g.fillRect(x, t - barHeight, bw - 2.0f, barHeight);
        g.setColour(c.withAlpha(juce::uint8(0x1f)));
        // A faint reflection below the horizon, 35% of the bar's height.
        g.fillRect(x, t, bw - 2.0f, 0.35f * barHeight);
    }
    juce::Path horizonLine;
    horizonLine.startNewSubPath(0.0f, t);
    horizonLine.lineTo(w, t);
    strokeGlow(g, horizonLine, Palette::magenta, 1.0f, 0.6f * level + 0.6f);
}

void Visualizer::paintTrace(juce::Graphics& g, float, float) const
{
    if (scopePath.isEmpty())
        return;
    // The red and blue copies sit 1 pixel to either side in silence and 3 at full level, under the
    // main trace.
    const float shift = 2.0f * (level + 0.5f);
    const juce::PathStrokeType stroke(1.4f);
    g.setColour(juce::Colour(juce::uint8(0xff), juce::uint8(0x33), juce::uint8(0x55), juce::uint8(0x73)));
    g.strokePath(scopePath, stroke, juce::AffineTransform::translation(-shift, 0.0f));
    g.setColour(juce::Colour(juce::uint8(0x33), juce::uint8(0x66), juce::uint8(0xff), juce::uint8(0x73)));
    g.strokePath(scopePath, stroke, juce::AffineTransform::translation(shift, 0.0f));
    strokeGlow(g, scopePath, Palette::cyan, 1.5f, 0.7f * level + 0.8f);
}

void Visualizer::paintParticles(juce::Graphics& g) const
{
    for (const auto& p : particles)
    {
        // A wide, weak halo under a small bright core, both fading with life.
        g.setColour(p.colour.withAlpha(0.18f * p.life));
        g.fillEllipse(p.x - 2.0f * p.size, p.y - 2.0f * p.size, 4.0f * p.size, 4.0f * p.size);
        g.setColour(p.colour.brighter(0.6f).withAlpha(0.9f * p.life));
        g.fillEllipse(p.x - 0.5f * p.size, p.y - 0.5f * p.size, p.size, p.size);
    }
}

void Visualizer::paintMeters(juce::Graphics& g, float w, float h) const
{
    const float trackHeight = h - 20.0f;
    for (int i = 0; i < 2; ++i)
    {
        const float x = w - 22.0f + 8.0f * float(i);
        g.setColour(Palette::track);
        g.fillRoundedRectangle(x, 10.0f, 5.0f, trackHeight, 2.0f);
        // Peaks above 1 are possible, and the bar must not outgrow its track.
        const float q = juce::jlimit(0.0f, 1.0f, peaks[i]);
        if (q <= 0.0f)
            continue;
        // The gradient spans the whole track, so a colour marks a fixed height rather than a share
        // of the bar.
        g.setGradientFill({Palette::magenta, 0.0f, 10.0f, Palette::cyan, 0.0f, h - 10.0f, false});
        g.fillRoundedRectangle(x, h - 10.0f - q * trackHeight, 5.0f, q * trackHeight, 2.0f);
    }
}

void Visualizer::paintReadouts(juce::Graphics& g, float w, float h) const
{
    g.setColour(Palette::cyan.withAlpha(juce::uint8(0xcc)));
    g.setFont(makeNumberFont(10.0f));
    const int voices = processor.activeVoices.load(std::memory_order_relaxed);
    g.drawText("VOICES " + juce::String(voices).paddedLeft('0', 2),
               juce::Rectangle<float>(12.0f, 8.0f, std::max(0.0f, w - 24.0f), std::max(0.0f, h - 16.0f)),
               juce::Justification::topLeft, true);
    const float loudest = std::max(peaks[0], peaks[1]);
    // Silence reads -60 dB without taking a logarithm. A held peak of 0.5 reads -6.0, and one
    // above 1 reads positive although the bar is full.
    const float db = loudest > 0.0f ? std::max(-60.0f, 20.0f * std::log10(loudest)) : -60.0f;
    g.drawText(juce::String(db, 1) + " dB",
               juce::Rectangle<float>(34.0f, 8.0f, std::max(0.0f, w - 68.0f), std::max(0.0f, h - 16.0f)),
               juce::Justification::topRight, true);
}
} // namespace ui

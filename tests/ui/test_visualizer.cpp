/*
 * Exercises the visualizer strip and the page header against a live processor, without a window.
 * Audio reaches a visualizer through the processor's scope FIFO, filled by rendered notes or
 * directly by a helper; analyse() then drains it, and the checks read back history, bands, path
 * and level or compare painted images. The processor's peak atomics are a second input, which the
 * tests overwrite to drive decay and header glitches. Order matters: analyse() must follow the
 * render or write whose samples it is meant to show.
 */
#include "UiFixture.h"

#include "ui/Header.h"
#include "ui/Palette.h"
#include "ui/pages/Visualizer.h"

#include <cmath>
#include <limits>

namespace
{
class VisualizerPaint : public UiFixture
{
protected:
    // The loop starts at 1, so blocks - 1 renders follow playNotes; playChord(1) adds none of its
    // own.
    void playChord(int blocks)
    {
        playNotes({48, 55, 60, 64}, 0.9f);
        for (int b = 1; b < blocks; ++b)
            render();
    }

    // Writes 4096 samples into the scope ring as the audio thread would.
    template <typename Sample>
    void writeScope(Sample sample)
    {
        float* scope = processor->scopeBuffer.data();
        int s1, n1, s2, n2;
        // The FIFO may hand out its free space in two parts when it wraps, and grants fewer than
        // 4096 samples if less is free.
        processor->scopeFifo.prepareToWrite(4096, s1, n1, s2, n2);
        // i runs on across both parts, so the generator sees one unbroken index.
        for (int i = 0; i < n1 + n2; ++i)
            (i < n1 ? scope[s1 + i] : scope[s2 + i - n1]) = sample(i);
        // Only this call makes the samples visible to the reader.
        processor->scopeFifo.finishedWrite(n1 + n2);
    }

    // Mean absolute difference of two images over a region, in 0..255 per channel.
    static double difference(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> r)
    {
        // The region must not be empty, as its area is the divisor.
        double sum = 0.0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                // The 8-bit channels are promoted to int before subtracting, so 10 - 200 gives
                // -190 and does not wrap. Alpha is left out.
                sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                       std::abs(p.getBlue() - q.getBlue());
            }
        return sum / (3.0 * r.getWidth() * r.getHeight());
    }
};

TEST_F(VisualizerPaint, ChordDrawsSpectrumAndTraceSilenceStaysFlatAndFinite)
{
    ui::Visualizer silent(*processor);
    silent.setSize(1168, 96);
    for (int i = 0; i < 4; ++i)
        silent.analyse();
    EXPECT_TRUE(silent.getScopePath().isEmpty());
    EXPECT_TRUE(silent.getParticles().empty());
    for (int k = 0; k < ui::Visualizer::kNumBands; ++k)
        ASSERT_TRUE(std::isfinite(silent.getBands()[k]) && silent.getBands()[k] == 0.0f);
    EXPECT_EQ(silent.getLevel(), 0.0f);
    const auto quiet = paintToImage(silent);

    playChord(12);
    ui::Visualizer loud(*processor);
    loud.setSize(1168, 96);
    // Each pass analyses what is there and then renders a new block; the analyse() after the loop
    // picks up the last one.
    for (int i = 0; i < 8; ++i)
    {
        loud.analyse();
        render();
    }
    loud.analyse();
    EXPECT_FALSE(loud.getScopePath().isEmpty());
    EXPECT_GT(loud.getLevel(), 0.05f);
    float highest = 0.0f;
    for (int k = 0; k < ui::Visualizer::kNumBands; ++k)
    {
        ASSERT_LE(loud.getBands()[k], 0.75f);
        highest = std::max(highest, loud.getBands()[k]);
    }
    EXPECT_GT(highest, 0.2f);
    const auto lit = paintToImage(loud);

    // 0.58 * 96 is 55.68, cut to 55, so the spectrum region covers rows 4 to 54.
    const int horizon = int(0.58f * 96.0f);
    const juce::Rectangle<int> spectrumRegion(0, 4, 1130, horizon - 4);
    const juce::Rectangle<int> traceRegion(30, 10, 1100, 40);
    EXPECT_GT(difference(quiet, lit, spectrumRegion), 2.0);
    EXPECT_GT(difference(quiet, lit, traceRegion), 2.0);
}

TEST_F(VisualizerPaint, DrainKeepsTheNewestSamplesAndPeaksDecay)
{
    ui::Visualizer v(*processor);
    v.setSize(1168, 96);
    playChord(1);
    juce::AudioBuffer<float> last;
    for (int b = 0; b < 20; ++b)   // 10240 samples: more than one read, more than history
        last = render();
    // A single call has to empty the whole backlog, or the history would end with older samples.
    v.analyse();
    const float* history = v.getHistory();
    for (int i = 0; i < UiFixture::kBlock; ++i)
    {
        const float mono = (last.getSample(0, i) + last.getSample(1, i)) * 0.5f;
        // The newest sample sits at the end of the history, so the last block fills its final
        // kBlock entries as the mean of left and right.
        ASSERT_FLOAT_EQ(history[ui::Visualizer::kHistorySize - UiFixture::kBlock + i], mono);
    }
    const float held = v.getPeak(0);
    EXPECT_GT(held, 0.0f);
    processor->peakLeft.store(0.0f);
    processor->peakRight.store(0.0f);
    // With both peaks at zero the held value can only fall, by a tenth per call: 0.5 would become
    // 0.45.
    v.analyse();
    EXPECT_NEAR(v.getPeak(0), held * 0.9f, 1e-6f);
}

TEST_F(VisualizerPaint, TraceWithoutRisingCrossingStartsAt3495)
{
    ui::Visualizer v(*processor);
    v.setSize(1168, 96);
    // A constant positive signal has no rising zero crossing.
    writeScope([](int) { return 0.5f; });
    v.analyse();
    EXPECT_EQ(v.getTriggerIndex(), 3495);
    EXPECT_FALSE(v.getScopePath().isEmpty());
}

TEST_F(VisualizerPaint, NonFiniteSamplesShowAsSilence)
{
    ui::Visualizer v(*processor);
    v.setSize(1168, 96);
    // NaN is tested first, so i = 77, a multiple of both 7 and 11, gives NaN; i = 11 gives
    // infinity and i = 1 a plain sine value.
    writeScope([](int i) {
        return i % 7 == 0    ? std::numeric_limits<float>::quiet_NaN()
               : i % 11 == 0 ? std::numeric_limits<float>::infinity()
                             : 0.5f * std::sin(float(i) * 0.05f);
    });
    processor->peakLeft.store(std::numeric_limits<float>::quiet_NaN());
    // Repeated so that a NaN kept in smoothed state from one call to the next would show as well.
    for (int tick = 0; tick < 3; ++tick)
        v.analyse();
    processor->peakLeft.store(0.0f);
    for (int k = 0; k < ui::Visualizer::kNumBands; ++k)
        ASSERT_TRUE(std::isfinite(v.getBands()[k]));
    int points = 0;
    // Each path element counts as one point, so the total also proves that no bad sample was
    // dropped from the trace.
    for (juce::Path::Iterator it(v.getScopePath()); it.next(); ++points)
        ASSERT_TRUE(std::isfinite(it.x1) && std::isfinite(it.y1)) << "point " << points;
    EXPECT_EQ(points, ui::Visualizer::kTraceLength);
    EXPECT_TRUE(std::isfinite(v.getPeak(0)) && std::isfinite(v.getLevel()));
    paintToImage(v);
}

TEST_F(VisualizerPaint, HeaderDrawsTheMarkTitleAndHairline)
{
    ui::Header header(*processor);
    header.setSize(1200, 64);
    ASSERT_TRUE(header.getLogo().isValid());
    EXPECT_EQ(header.getLogo().getWidth(), 1088);
    EXPECT_EQ(header.getLogo().getHeight(), 428);
    // Loaded once per process: a second header shares the decoded image.
    ui::Header second(*processor);
    // Image equality compares the shared pixel data, not the contents, so this fails for two
    // separate decodes.
    EXPECT_TRUE(second.getLogo() == header.getLogo());

    const auto image = paintToImage(header);
    const auto brightest = [&image](juce::Rectangle<int> r) {
        float b = 0.0f;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                b = std::max(b, image.getPixelAt(x, y).getBrightness());
        return b;
    };
    EXPECT_GT(brightest({14, 9, 76, 34}), 0.8f);    // the mark
    EXPECT_GT(brightest({106, 10, 150, 30}), 0.8f); // the title
    EXPECT_GT(brightest({300, 62, 600, 2}), 0.5f);  // the hairline
    EXPECT_LT(brightest({600, 20, 300, 20}), 0.45f); // plain strip with glows only
    // The mark is cyan at its left end, magenta toward its right.
    const auto left = image.getPixelAt(18, 26), right = image.getPixelAt(86, 26);
    // A fully transparent pixel passes too, since its colour says nothing.
    EXPECT_TRUE(left.getGreen() > left.getRed() || left.getAlpha() == 0);
    EXPECT_TRUE(right.getRed() > right.getGreen() || right.getAlpha() == 0);
}

TEST_F(VisualizerPaint, HeaderGlitchesNowAndThenLongerWhenLoud)
{
    ui::Header header(*processor);
    int quietStarts = 0, loudStarts = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const int before = header.getGlitchFrames();
        header.advance();
        // Only the step from no frames to some counts, so a glitch lasting several frames is
        // counted once, and its length is read before it runs down.
        if (before <= 0 && header.getGlitchFrames() > 0)
        {
            ++quietStarts;
            ASSERT_GE(header.getGlitchFrames(), 2);
            ASSERT_LE(header.getGlitchFrames(), 5);
        }
    }
    processor->peakLeft.store(1.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const int before = header.getGlitchFrames();
        header.advance();
        loudStarts += before <= 0 && header.getGlitchFrames() > 0 ? 1 : 0;
    }
    processor->peakLeft.store(0.0f);
    EXPECT_GT(quietStarts, 50);
    // Both loops take 20000 steps, so the counts compare directly: 60 quiet starts would call for
    // at least 121 loud ones.
    EXPECT_GT(loudStarts, 2 * quietStarts);
}
} // namespace

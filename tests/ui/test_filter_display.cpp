// The filter display's curve against the engine filter itself, and its drag mapping.
#include "KitProbes.h"
#include "UiFixture.h"

#include "engine/Filter.h"
#include "ui/pages/FilterDisplay.h"

#include <cmath>
#include <complex>

namespace
{
// Indexed by the engine's type number, so the order has to follow that numbering. The names only
// label failures; a wrong order would mislead the reader without changing a result.
constexpr const char* kTypeNames[tx::kNumFilterTypes] = {"svf_lp", "svf_bp", "svf_hp", "svf_notch",
                                                         "ladder_lp24", "ladder_lp12", "comb", "formant"};

// The level in dB of the engine's filter at the given frequencies, measured from its
// impulse response (small enough that the saturating stages stay linear).
std::vector<double> measuredLevels(int type, float cutoff, float reso, float mix, double rate,
                                   const std::vector<double>& frequencies)
{
    // 65536 samples are exactly 256 blocks of 256, so the block loop below ends at the end of the
    // buffers.
    constexpr int kLength = 1 << 16;
    constexpr float kAmplitude = 1.0e-4f;
    tx::FilterState state;
    tx::prepareFilterState(state, rate);
    tx::FilterControls c;
    c.on = true;
    c.type = type;
    c.cutoff = cutoff;
    c.resonance = reso;
    c.mix = mix;
    std::vector<float> left(size_t(kLength), 0.0f), right(size_t(kLength), 0.0f);
    left[0] = right[0] = kAmplitude;
    for (int o = 0; o < kLength; o += 256)
        tx::processFilterBlock(state, c, float(rate), left.data() + o, right.data() + o, 256);
    std::vector<double> levels;
    for (double f : frequencies)
    {
        // One Fourier sum per frequency: z starts at 1 and turns by -2 pi f / rate per sample. The
        // frequencies therefore need not fall on the grid of an FFT. Only the left channel is
        // read; both received the same impulse.
        std::complex<double> sum = 0.0;
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * f / rate);
        std::complex<double> z = 1.0;
        for (int n = 0; n < kLength; ++n, z *= step)
            sum += double(left[size_t(n)]) * z;
        // Dividing by the impulse's height makes the result a gain: a filter that passes the
        // impulse unchanged gives a sum of 1e-4 and so 0 dB.
        levels.push_back(20.0 * std::log10(std::abs(sum) / kAmplitude));
    }
    return levels;
}

class FilterDisplayTest : public UiFixture
{
protected:
    // The base class goes first because the display is built on its processor.
    void SetUp() override
    {
        UiFixture::SetUp();
        display = std::make_unique<ui::FilterDisplay>(*processor, 0);
        // The drag test's coordinates depend on this size: its plot ends at x = 172 - 8 = 164 and
        // its handle range at y = 146 - 18 = 128.
        display->setBounds(0, 0, 172, 146);   // its size on the page
    }

    std::unique_ptr<ui::FilterDisplay> display;
};

// Counts gesture starts and ends for the parameter it is attached to. A drag that opens and closes
// one gesture leaves both counts at 1, however many value changes happen in between.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
};
} // namespace

TEST_F(FilterDisplayTest, CurveMatchesTheEngineFilterOfEveryType)
{
    const std::vector<double> frequencies = {40, 90, 170, 330, 640, 1250, 2400, 4700, 9100, 15500};
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
        for (float cutoff : {250.0f, 1200.0f, 6000.0f})
            for (float reso : {0.1f, 0.5f, 0.85f})
            {
                SCOPED_TRACE(std::string(kTypeNames[type]) + " at " + std::to_string(cutoff) + " Hz, reso "
                             + std::to_string(reso));
                setValue("flt_on", 1.0f);
                setValue("flt_type", float(type));
                setValue("flt_cutoff", cutoff);
                setValue("flt_reso", reso);
                setValue("flt_mix", 1.0f);
                // Reads the values back, since a parameter's range may round what was asked for.
                // The engine then gets the same numbers that the parameters now hold.
                const float shownCutoff = value("flt_cutoff"), shownReso = value("flt_reso");
                const auto measured = measuredLevels(type, shownCutoff, shownReso, 1.0f, kRate, frequencies);
                for (size_t i = 0; i < frequencies.size(); ++i)
                {
                    const float drawn = display->levelAt(frequencies[i]);
                    // A point is skipped only when both levels are at or below -40 dB, where a
                    // tiny difference in gain is already many dB. If one side is above, the point
                    // counts: -39 drawn against -45 measured fails by 6 dB.
                    if (drawn > -40.0f || measured[i] > -40.0)
                    {
                        EXPECT_NEAR(drawn, measured[i], 1.0) << "at " << frequencies[i] << " Hz";
                    }
                }
            }
}

TEST_F(FilterDisplayTest, DryWetMixAndSwitchedOffFilterAsTheEngineRendersThem)
{
    setValue("flt_on", 1.0f);
    setValue("flt_type", float(tx::kFilterSvfNotch));
    setValue("flt_cutoff", 1000.0f);
    setValue("flt_reso", 0.3f);
    setValue("flt_mix", 0.5f);
    // The middle frequency is the cutoff as stored, so it sits right on the notch.
    const std::vector<double> frequencies = {200.0, value("flt_cutoff"), 5000.0};
    const auto measured = measuredLevels(tx::kFilterSvfNotch, value("flt_cutoff"), value("flt_reso"), 0.5f, kRate,
                                         frequencies);
    for (size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR(display->levelAt(frequencies[i]), measured[i], 1.0);
    // 20 log10(0.5) = -6.02 dB: the wet half cancels at the notch and the dry half remains.
    EXPECT_NEAR(display->levelAt(frequencies[1]), -6.0, 0.5);   // half the dry signal at the notch

    // A switched-off filter must read exactly 0 dB, hence the comparison without a tolerance.
    setValue("flt_on", 0.0f);
    for (double f : frequencies)
        EXPECT_EQ(display->levelAt(f), 0.0f);
}

TEST_F(FilterDisplayTest, TheDrawnCurveLiesAtTheLevelsItComputes)
{
    setValue("flt_on", 1.0f);
    setValue("flt_type", float(tx::kFilterSvfLp));
    setValue("flt_cutoff", 2000.0f);
    setValue("flt_reso", 0.0f);
    const juce::Image image = paintToImage(*display);
    for (double f : {60.0, 400.0, 5000.0})
    {
        // The glow's white core is the brightest pixel of its column.
        const int x = juce::roundToInt(display->xOf(f));
        int brightest = 0;
        float best = -1.0f;
        // Ten rows at the top and bottom are left out so that nothing bright there can win. With
        // equal brightness the upper row is kept, an offset the 2 px tolerance below absorbs.
        for (int y = 10; y < image.getHeight() - 10; ++y)
            if (image.getPixelAt(x, y).getBrightness() > best)
            {
                best = image.getPixelAt(x, y).getBrightness();
                brightest = y;
            }
        EXPECT_NEAR(brightest, display->yOf(display->levelAt(f)), 2.0) << "at " << f << " Hz";
    }
}

TEST_F(FilterDisplayTest, DragMapsPositionToCutoffAndResonanceInOneGesture)
{
    // The plot spans x 8..164 and, for the handle, y 128 (reso 0) .. 18 (reso 1).
    struct Case
    {
        juce::Point<float> at;
        float cutoff, reso;
    };
    // For the centre, (86 - 8) / 156 = 0.5 and (128 - 73) / 110 = 0.5. Cutoff is logarithmic over
    // 20 to 20000 Hz, a factor of 1000, so half way gives 20 * sqrt(1000), about 632 Hz. The last
    // two cases check that positions outside the plot clamp to its edges.
    const Case cases[] = {
        {{8.0f, 128.0f}, 20.0f, 0.0f},                               // bottom left corner
        {{164.0f, 18.0f}, 20000.0f, 1.0f},                           // top right corner
        {{86.0f, 73.0f}, float(20.0 * std::sqrt(1000.0)), 0.5f},     // centre
        {{-40.0f, -30.0f}, 20.0f, 1.0f},                             // left of and above the plot
        {{400.0f, 300.0f}, 20000.0f, 0.0f},                          // right of and below it
    };
    GestureCounter cutoffGestures, resoGestures;
    processor->paramObjects[size_t(paramIndex("flt_cutoff"))]->addListener(&cutoffGestures);
    processor->paramObjects[size_t(paramIndex("flt_reso"))]->addListener(&resoGestures);

    // Only the first case presses the mouse and the others drag on from there, so the whole table
    // forms one gesture. Each position must give its own absolute result, whatever came before.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto e = kitprobe::mouseAt(*display, cases[i].at);
        if (i == 0)
            display->mouseDown(e);
        else
            display->mouseDrag(e);
        EXPECT_TRUE(display->dragging);
        // The cutoff tolerance is relative, 0.2 %: 0.04 Hz at 20 Hz and 40 Hz at 20000 Hz.
        EXPECT_NEAR(value("flt_cutoff"), cases[i].cutoff, cases[i].cutoff * 2.0e-3f) << "case " << i;
        EXPECT_NEAR(value("flt_reso"), cases[i].reso, 1.0e-3f) << "case " << i;
    }
    display->mouseUp(kitprobe::mouseAt(*display, cases[std::size(cases) - 1].at));
    EXPECT_FALSE(display->dragging);
    for (const GestureCounter* g : {&cutoffGestures, &resoGestures})
    {
        EXPECT_EQ(g->begins, 1);
        EXPECT_EQ(g->ends, 1);
    }
    // The counters are locals and die with this body, while the processor belongs to the fixture
    // and lives on. Left attached, they would be dangling listeners.
    processor->paramObjects[size_t(paramIndex("flt_cutoff"))]->removeListener(&cutoffGestures);
    processor->paramObjects[size_t(paramIndex("flt_reso"))]->removeListener(&resoGestures);
}

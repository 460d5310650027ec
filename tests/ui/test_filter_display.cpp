// The filter display's curve against the engine filter itself, and its drag mapping.
#include "KitProbes.h"
#include "UiFixture.h"

#include "engine/Filter.h"
#include "engine/wavetables/Fft.h"
#include "ui/pages/FilterDisplay.h"

#include <cmath>
#include <complex>

namespace
{
// Indexed by the engine's type number, so the order has to follow that numbering. The names only
// label failures; a wrong order would mislead the reader without changing a result.
constexpr const char* kTypeNames[tx::kNumFilterTypes] = {"svf_lp", "svf_bp", "svf_hp", "svf_notch",
                                                         "ladder_lp24", "ladder_lp12", "comb", "formant"};

constexpr int kLength = 1 << 16;
constexpr float kAmplitude = 1.0e-4f;

// The engine's filter answering an impulse small enough that its saturating stages stay
// linear: the left channel, scaled back to a unit impulse.
std::vector<float> impulseResponse(int type, float cutoff, float reso, float mix, double rate)
{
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
    for (float& x : left)
        x /= kAmplitude;
    return left;
}

// The level in dB of the engine's filter at the given frequencies, measured from its
// impulse response.
std::vector<double> measuredLevels(int type, float cutoff, float reso, float mix, double rate,
                                   const std::vector<double>& frequencies)
{
    const std::vector<float> response = impulseResponse(type, cutoff, reso, mix, rate);
    std::vector<double> levels;
    for (double f : frequencies)
    {
        std::complex<double> sum = 0.0;
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * f / rate);
        std::complex<double> z = 1.0;
        for (int n = 0; n < kLength; ++n, z *= step)
            sum += double(response[size_t(n)]) * z;
        levels.push_back(20.0 * std::log10(std::abs(sum)));
    }
    return levels;
}

// The engine filter's whole measured response, bin k at k * rate / kLength Hz (0.73 Hz
// apart at 48 kHz: fine enough for the comb's narrowest teeth).
class MeasuredSpectrum
{
public:
    MeasuredSpectrum(int type, float cutoff, float reso, float mix, double sampleRate) : rate(sampleRate)
    {
        const std::vector<float> response = impulseResponse(type, cutoff, reso, mix, rate);
        std::vector<std::complex<double>> bins(response.begin(), response.end());
        tx::fftInPlace(bins, false);
        for (size_t k = 0; k <= bins.size() / 2; ++k)
            levels.push_back(20.0 * std::log10(std::max(std::abs(bins[k]), 1.0e-9)));
    }

    // The highest and the lowest level between two frequencies.
    double highest(double low, double high) const { return extreme(low, high, true); }
    double lowest(double low, double high) const { return extreme(low, high, false); }

private:
    double extreme(double low, double high, bool top) const
    {
        const auto bin = [this](double f) { return juce::jlimit<size_t>(1, levels.size() - 1, size_t(f * kLength / rate)); };
        double result = top ? -1.0e9 : 1.0e9;
        for (size_t k = bin(low); k <= bin(high) + 1 && k < levels.size(); ++k)
            result = top ? std::max(result, levels[k]) : std::min(result, levels[k]);
        return result;
    }

    double rate;
    std::vector<double> levels;
};

// Where the painted curve lies in one pixel column: the rows of its bright stroke.
struct DrawnColumn
{
    int top = -1, bottom = -1;
};

DrawnColumn drawnColumn(const juce::Image& image, int x)
{
    DrawnColumn column;
    for (int y = 0; y < image.getHeight(); ++y)
        if (kitprobe::brightness(image.getPixelAt(x, y)) > 0.75f)
        {
            if (column.top < 0)
                column.top = y;
            column.bottom = y;
        }
    return column;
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

// The comb's teeth stand a cutoff apart on a linear axis, so on the display's logarithmic
// one they crowd together towards the top: the curve shows them where its points can follow
// them, and the line along their peaks where they cannot.
TEST_F(FilterDisplayTest, CombCurveShowsTheTeethItResolvesAndTheirPeaksAbove)
{
    struct Case
    {
        float cutoff, reso;
    };
    constexpr float kScale = 2.0f;   // two pixels a point of the display: a tooth's top is seen
    for (const Case c : {Case{250.0f, 0.5f}, Case{120.0f, 0.85f}, Case{700.0f, 0.3f}})
    {
        SCOPED_TRACE(testing::Message() << "comb at " << c.cutoff << " Hz, reso " << c.reso);
        setValue("flt_on", 1.0f);
        setValue("flt_type", float(tx::kFilterComb));
        setValue("flt_cutoff", c.cutoff);
        setValue("flt_reso", c.reso);
        setValue("flt_mix", 1.0f);
        const MeasuredSpectrum measured(tx::kFilterComb, value("flt_cutoff"), value("flt_reso"), 1.0f, kRate);
        const double tooth = value("flt_cutoff");   // the teeth's spacing
        const juce::Image image = paintToImage(*display, kScale);
        const float bottom = float(display->getHeight() - 10), pw = float(display->getWidth() - 16);
        // Image rows and columns to levels and frequencies; the stroke is 1.6 px wide, so the
        // curve lies 0.8 px inside its top edge.
        const auto levelAtTop = [&](int row) {
            return -36.0f + 60.0f * (bottom - (float(row) + 0.5f) / kScale - 0.8f) / (bottom - 10.0f);
        };
        const auto levelAtBottom = [&](int row) {
            return -36.0f + 60.0f * (bottom - (float(row) + 0.5f) / kScale + 0.8f) / (bottom - 10.0f);
        };
        const auto frequencyAt = [&](int column) {
            return 20.0 * std::pow(1000.0, double((float(column) + 0.5f) / kScale - 8.0f) / pw);
        };
        const int first = int(9.0f * kScale), last = image.getWidth() - int(9.0f * kScale);
        std::vector<DrawnColumn> drawn;
        for (int x = 0; x <= last + 2; ++x)
            drawn.push_back(drawnColumn(image, x));
        const auto nearHandle = [&](int x) { return std::abs(frequencyAt(x) / tooth - 1.0) < 0.2; };

        // Up to five teeth, six points a tooth or more: every tooth is drawn, its peak and its
        // trough at the engine's levels.
        int peaks = 0, troughs = 0;
        for (int x = first; frequencyAt(x) < 5.0 * tooth; ++x)
        {
            if (nearHandle(x))
                continue;
            bool peak = true, trough = true;
            for (int n = x - 2; n <= x + 2; ++n)
            {
                peak = peak && drawn[size_t(n)].top >= drawn[size_t(x)].top;
                trough = trough && drawn[size_t(n)].bottom <= drawn[size_t(x)].bottom;
            }
            const double from = frequencyAt(x - 3), to = frequencyAt(x + 3);
            if (peak && drawn[size_t(x - 1)].top > drawn[size_t(x)].top)
            {
                EXPECT_NEAR(levelAtTop(drawn[size_t(x)].top), measured.highest(from, to), 1.0)
                    << "peak at " << frequencyAt(x) << " Hz";
                ++peaks;
            }
            if (trough && drawn[size_t(x - 1)].bottom < drawn[size_t(x)].bottom)
            {
                EXPECT_NEAR(levelAtBottom(drawn[size_t(x)].bottom), std::max(measured.lowest(from, to), -36.0), 1.5)
                    << "trough at " << frequencyAt(x) << " Hz";
                ++troughs;
            }
        }
        EXPECT_GE(peaks, 3);
        EXPECT_GE(troughs, 4);

        // Above ten teeth, under two points a tooth: one line along the tops of the teeth
        // around each point, not a band of random peaks and troughs.
        int enveloped = 0;
        for (int x = first; x <= last; ++x)
        {
            const double f = frequencyAt(x);
            if (f < 10.0 * tooth || f > 16000.0)
                continue;
            ASSERT_GE(drawn[size_t(x)].top, 0) << "no curve at " << f << " Hz";
            EXPECT_NEAR(levelAtTop(drawn[size_t(x)].top), measured.highest(f - tooth, f + tooth), 1.0)
                << "envelope at " << f << " Hz";
            EXPECT_LE(drawn[size_t(x)].bottom - drawn[size_t(x)].top, int(3.0f * kScale))
                << "a band, not a line, at " << f << " Hz";
            ++enveloped;
        }
        EXPECT_GT(enveloped, 30);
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

#include "ui/pages/FilterDisplay.h"

#include "params/ParamTable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Modulation.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ui
{
namespace
{
constexpr int kOn = 0, kType = 1, kCutoff = 2, kReso = 3, kMix = 6;
constexpr int kNumFilterParams = 7;
constexpr int kCurvePoints = 221;
constexpr double kLowest = 20.0, kDecades = 1000.0;   // 20 Hz .. 20 kHz
constexpr float kTopDb = 24.0f, kBottomDb = -36.0f;
constexpr double kRateWithoutDevice = 44100.0;
// Neighbouring curve points lie this far apart, as a fraction of their frequency.
const double kPointSpacing = std::log(kDecades) / double(kCurvePoints - 1);
// A comb tooth drawn with fewer points than this is no longer a tooth but a random pick of
// peak and trough.
constexpr double kPointsPerTooth = 4.0;
// Samples a tooth gets while a point looks for a peak or trough within its stretch (at most
// a quarter tooth, so at most kStretchSamples of them).
constexpr double kSamplesPerTooth = 16.0;
constexpr int kStretchSamples = 5;
// Where the curve shows the teeth's envelope, samples a quarter tooth apart on either side of
// a point, over a tooth and a half: the damping in the loop spreads the teeth a little
// towards the top.
constexpr double kEnvelopeSamplesPerTooth = 4.0;
constexpr int kEnvelopeSide = 6;
constexpr int kRefinements = 10;

struct Extreme
{
    double frequency;
    float level;
};

// The top (or bottom) of a single hump of level(f) between a and b, by golden section.
template <typename Level>
Extreme refineExtreme(const Level& level, double a, double b, bool top)
{
    const auto better = [top](float x, float y) { return top ? x > y : x < y; };
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    float levelC = level(c), levelD = level(d);
    for (int i = 0; i < kRefinements; ++i)
    {
        if (better(levelC, levelD))
        {
            b = d;
            d = c;
            levelD = levelC;
            c = b - ratio * (b - a);
            levelC = level(c);
        }
        else
        {
            a = c;
            c = d;
            levelC = levelD;
            d = a + ratio * (b - a);
            levelD = level(d);
        }
    }
    return better(levelC, levelD) ? Extreme{c, levelC} : Extreme{d, levelD};
}

// The envelope of the teeth at f: the line between the peaks of the nearest teeth below
// and above it (the top of a window over the teeth would fall in steps, a tooth at a time).
template <typename Level>
float envelopeLevel(const Level& level, double f, double tooth)
{
    const double spacing = tooth / kEnvelopeSamplesPerTooth;
    const double low = f - spacing * double(kEnvelopeSide);
    std::array<float, 2 * kEnvelopeSide + 1> samples{};
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = level(low + spacing * double(k));
    std::optional<Extreme> below, above;
    // A sample above its neighbours stands next to a peak: the nearest on either side count.
    const auto peakNear = [&](int k) {
        if (k < 1 || k >= 2 * kEnvelopeSide || samples[size_t(k)] <= samples[size_t(k - 1)]
            || samples[size_t(k)] < samples[size_t(k + 1)])
            return;
        const double at = low + spacing * double(k);
        const Extreme peak = refineExtreme(level, at - spacing, at + spacing, true);
        std::optional<Extreme>& side = peak.frequency <= f ? below : above;
        if (!side || std::abs(peak.frequency - f) < std::abs(side->frequency - f))
            side = peak;
    };
    for (int d = 0; d <= kEnvelopeSide && !(below && above); ++d)
    {
        if (!below)
            peakNear(kEnvelopeSide - d);
        if (!above)
            peakNear(kEnvelopeSide + 1 + d);
    }
    if (below && above)
        return below->level
               + (above->level - below->level) * float((f - below->frequency) / (above->frequency - below->frequency));
    if (below || above)
        return (below ? below : above)->level;
    return *std::max_element(samples.begin(), samples.end());
}

// The peak or trough that lies in [low, high), found from `count` + 1 samples across the
// range and one beyond each end (so that one next to an end shows too): its level, or none.
template <typename Level>
std::optional<float> extremeWithin(const Level& level, double low, double high, int count)
{
    count = juce::jlimit(1, kStretchSamples, count);
    const double spacing = (high - low) / double(count);
    std::array<float, kStretchSamples + 3> samples{};
    for (int k = 0; k <= count + 2; ++k)
        samples[size_t(k)] = level(low + spacing * double(k - 1));
    for (bool top : {true, false})
        for (int k = 1; k <= count + 1; ++k)
        {
            const float before = samples[size_t(k - 1)], at = samples[size_t(k)], after = samples[size_t(k + 1)];
            if (top ? (at > before && at >= after) : (at < before && at <= after))
            {
                const double f = low + spacing * double(k - 1);
                const Extreme e = refineExtreme(level, f - spacing, f + spacing, top);
                if (e.frequency >= low && e.frequency < high)
                    return e.level;
            }
        }
    return std::nullopt;
}

// A parameter write of a drag: snapped to the parameter's legal values, with the host told.
void sendDragValue(juce::RangedAudioParameter* p, float value)
{
    if (p == nullptr)
        return;
    p->setValueNotifyingHost(p->convertTo0to1(p->getNormalisableRange().snapToLegalValue(value)));
}
} // namespace

FilterDisplay::FilterDisplay(TonnixProcessor& owner, int index) : processor(owner), filterIndex(index)
{
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
    startTimer(33);
}

FilterDisplay::~FilterDisplay() { stopTimer(); }

float FilterDisplay::value(int offset) const { return rawValueAt(processor.parameters, param(offset)); }

float FilterDisplay::xOf(double frequency) const
{
    // Equal frequency ratios take equal widths: with a plot 300 wide, 200 Hz is a third of the
    // way, at 100 + 8 = 108. The frequency must be above zero.
    return float(std::log(frequency / kLowest) * plotWidth() / std::log(kDecades)) + 8.0f;
}

float FilterDisplay::yOf(float levelDb) const
{
    const float bottom = plotBottom();
    // Clamping keeps the curve inside the plot. With the bottom at 210, 0 dB is 36/60 of the way
    // up to y = 10, which gives 90.
    return bottom + (10.0f - bottom) * (juce::jlimit(kBottomDb, kTopDb, levelDb) - kBottomDb) / (kTopDb - kBottomDb);
}

void FilterDisplay::updateDesign()
{
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : kRateWithoutDevice;
    // designRate starts at 0, so the first call prepares the state; later calls do so only when
    // the rate changes.
    if (rate != designRate)
    {
        // Sizes the comb lines as the engine does for this rate (the delay is capped by them).
        tx::prepareFilterState(design, rate);
        designRate = rate;
    }
    tx::setFilterCoefficients(design, int(value(kType)), value(kCutoff), value(kReso), 0.0f, float(rate));
}

float FilterDisplay::levelAt(double frequency)
{
    if (!(value(kOn) > 0.5f))
        return 0.0f;
    updateDesign();
    return designedLevel(frequency, value(kMix));
}

float FilterDisplay::designedLevel(double frequency, float mix) const
{
    const double wet = juce::jlimit(0.0, 1.0, double(mix));
    // Dry and wet are summed before the magnitude is taken, so they can cancel: a wet share of 0.5
    // and a response of -1 give 0.
    const double a = std::abs((1.0 - wet) + wet * tx::filterResponse(design, frequency));
    // The floor keeps the logarithm away from zero and ends at -80 dB, well below the plot's
    // bottom.
    return float(20.0 * std::log10(std::max(a, 1.0e-4)));
}

float FilterDisplay::shownLevel(double frequency, float mix) const
{
    if (design.type != tx::kFilterComb || !(design.combDelay > 0.0f))
        return designedLevel(frequency, mix);
    const auto level = [this, mix](double f) { return designedLevel(f, mix); };
    const double tooth = double(design.sampleRate) / double(design.combDelay);
    const double stretch = frequency * kPointSpacing;   // what the point stands for
    if (stretch * kPointsPerTooth > tooth)
    {
        // The teeth stand closer than the points can follow: the curve is their envelope.
        return envelopeLevel(level, frequency, tooth);
    }
    // Every tooth spans several points: the point whose stretch holds a peak or the bottom
    // of a trough shows it, which a sample at the point itself would mostly miss.
    const int count = std::max(2, int(std::ceil(stretch * kSamplesPerTooth / tooth)));
    return extremeWithin(level, frequency - stretch / 2.0, frequency + stretch / 2.0, count).value_or(level(frequency));
}

juce::Path FilterDisplay::responseCurve(bool on)
{
    const float pw = plotWidth();
    juce::Path curve;
    if (on)
        updateDesign();
    const float mix = value(kMix);
    for (int j = 0; j < kCurvePoints; ++j)
    {
        const float x = float(j) * pw / float(kCurvePoints - 1) + 8.0f;
        float level = 0.0f;
        if (on)
        {
            const double f = kLowest * std::pow(kDecades, pw > 0.0f ? double(x - 8.0f) / pw : 0.0);
            level = shownLevel(f, mix);
        }
        const juce::Point<float> p(x, yOf(level));
        if (j == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }
    return curve;
}

void FilterDisplay::paint(juce::Graphics& g)
{
    drawGridBackdrop(g, getLocalBounds().toFloat());
    const bool on = value(kOn) > 0.5f;
    const float fc = value(kCutoff);
    const float reso = value(kReso);
    const float pw = plotWidth(), ph = plotHeight(), bottom = plotBottom();

    g.setFont(makeNumberFont(9.0f));
    for (int v : {100, 1000, 10000})
    {
        const int x = int(xOf(v));
        if (ph > 0.0f)
        {
            g.setColour(Palette::cyan.withAlpha(juce::uint8(20)));
            g.fillRect(x, 10, 1, int(ph));
        }
        g.setColour(Palette::dim.withAlpha(juce::uint8(178)));
        const juce::String label = v < 1000 ? juce::String(v) : juce::String(v / 1000) + "k";
        g.drawText(label, x + 3, int(bottom) - 12, 30, 12, juce::Justification::centredLeft, true);
    }

    int routes = 0;
    const float amount = sumModulationFor(processor.parameters, param(kCutoff), routes);
    if (on && routes > 0)
    {
        const ParamSpec& spec = paramSpecs()[size_t(param(kCutoff))];
        // The modulation is added on the normalised scale and only then turned back into a
        // frequency. It may be negative, so the band's ends are sorted below.
        const float moved = spec.fromNormalised(spec.toNormalised(fc) + amount);
        const float x0 = xOf(std::min(fc, moved)), x1 = xOf(std::max(fc, moved));
        g.setColour(Palette::magenta.withAlpha(juce::uint8(31)));
        g.fillRect(juce::Rectangle<float>(x0, 10.0f, x1 - x0, ph));
    }

    const juce::Path curve = responseCurve(on);
    juce::Path fill(curve);
    fill.lineTo(8.0f + pw, bottom);
    fill.lineTo(8.0f, bottom);
    fill.closeSubPath();
    g.setGradientFill(juce::ColourGradient(Palette::violet.withAlpha(on ? 0.35f : 0.08f), 8.0f, 10.0f,
                                           Palette::cyan.withAlpha(0.02f), 8.0f, bottom, false));
    g.fillPath(fill);

    if (!on)
    {
        g.setColour(Palette::dim);
        g.strokePath(curve, juce::PathStrokeType(1.2f));
        return;
    }
    strokeGlow(g, curve, Palette::cyan, 1.6f, dragging ? 1.3f : 1.0f);
    const float y0 = bottom - 8.0f;
    // The handle's height is the inverse of dragTo: resonance 0 sits 8 px above the plot's bottom
    // and 1 at y = 18.
    drawGlowDot(g, {xOf(fc), y0 + (18.0f - y0) * reso}, dragging ? Palette::magenta : Palette::cyan, 3.5f);
}

void FilterDisplay::mouseDown(const juce::MouseEvent& e)
{
    dragging = true;
    // Both gestures open before the first write, and mouseUp must close them, so the host sees the
    // whole drag as one edit.
    for (int offset : {kCutoff, kReso})
        if (auto* p = parameterAt(processor.parameters, param(offset)))
            p->beginChangeGesture();
    dragTo(e.getPosition());
}

void FilterDisplay::mouseDrag(const juce::MouseEvent& e) { dragTo(e.getPosition()); }

void FilterDisplay::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    for (int offset : {kCutoff, kReso})
        if (auto* p = parameterAt(processor.parameters, param(offset)))
            p->endChangeGesture();
    repaint();
}

void FilterDisplay::dragTo(juce::Point<int> position)
{
    const float pw = plotWidth();
    const float y0 = plotBottom() - 8.0f;
    // A plot too small to point into keeps the values where they are.
    if (pw > 0.0f)
    {
        const double f = kLowest * std::pow(kDecades, double(float(position.x) - 8.0f) / pw);
        sendDragValue(parameterAt(processor.parameters, param(kCutoff)), float(juce::jlimit(20.0, 20000.0, f)));
    }
    // At a height of 36 px y0 is exactly 18 and the division below would be by zero.
    if (18.0f != y0)
        sendDragValue(parameterAt(processor.parameters, param(kReso)),
                      juce::jlimit(0.0f, 1.0f, (float(position.y) - y0) / (18.0f - y0)));
    repaint();
}

void FilterDisplay::timerCallback()
{
    float signature = 0.0f;
    // The factor makes a value's place count, so two parameters that swap values still change the
    // sum.
    for (int offset = 0; offset < kNumFilterParams; ++offset)
        signature = signature * 1.37f + value(offset);
    int routes = 0;
    signature += 7.1f * sumModulationFor(processor.parameters, param(kCutoff), routes);
    if (signature == lastSignature)
        return;
    lastSignature = signature;
    repaint();
}
} // namespace ui

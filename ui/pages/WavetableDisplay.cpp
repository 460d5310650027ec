/*
 * Draws one oscillator's wavetable and imports files dropped on it. The timer advances `phase` and
 * asks for a repaint; `paint` then reads the parameters, the table and the peak level afresh, so a
 * changed knob or table needs no notification to show up. The stacked frames and the live wave
 * take their place from the same geometry and path helpers, which keeps the cached image and what
 * is drawn over it aligned. A drop goes through `importDropped`, which hands the file to the
 * processor and leaves the outcome in fields the next paint shows.
 */
#include "ui/pages/WavetableDisplay.h"

#include "engine/wavetables/Wavetable.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Modulation.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

#include <cmath>

namespace ui
{
namespace
{
// Spread evenly over positions 0 to 1 whatever the table's size; a table with fewer frames shows
// mixes between its neighbours.
constexpr int kStackedFrames = 22;
constexpr int kPathPoints = 111;
constexpr int kShownLevel = 3;   // band-limited enough to read at this size
const char* const kAudioExtensions = "wav;aif;aiff;flac";

// Where the frames are drawn: the area inside the display, the plot width and amplitude,
// and the shift per unit of table position.
struct StackGeometry
{
    // The plot takes 0.7 of the width and `sx` the rest, so the frame at position 1 ends exactly
    // at the right edge of the area. `sy` leaves 1.2 amplitudes free above the last baseline and
    // below the first. For a 300 x 174 display: aw 272, ah 150, amplitude 40.5, sy 52.8, and the
    // baselines run from y 113.4 at position 0 up to 60.6 at position 1.
    float aw, ah, pw, amplitude, sx, sy;

    StackGeometry(int w, int h)
        : aw(float(juce::jmax(w - 28, 0))),
          ah(float(juce::jmax(h - 24, 0))),
          pw(0.7f * aw),
          amplitude(0.27f * ah),
          sx(aw - 0.7f * aw),
          sy(ah - 0.27f * ah * 2.4f)
    {
    }

    float baseline(float t) const { return 12.0f + ah - 1.2f * amplitude - t * sy; }
    float left(float t) const { return 14.0f + t * sx; }
};

// The wave at table position t (mixing the two frames around it), open or closed along its
// baseline.
juce::Path framePath(const tx::Wavetable& table, const StackGeometry& geo, float t, bool closed)
{
    // Callers may pass a position pushed out of range by modulation. The table must have at least
    // one frame, which `paint` checks first.
    t = juce::jlimit(0.0f, 1.0f, t);
    const int last = table.numFrames - 1;
    // With 5 frames and t = 0.6, last * t is 2.4: frame 2 mixed with 40 % of frame 3. At t = 1
    // both rows are the last frame.
    const int k = std::min(last, int(float(last) * t));
    const float frac = float(last) * t - float(k);
    const float* a = table.row(k, kShownLevel);
    const float* b = table.row(std::min(last, k + 1), kShownLevel);
    const float yb = geo.baseline(t), xl = geo.left(t);
    juce::Path path;
    for (int i = 0; i < kPathPoints; ++i)
    {
        const int s = (i * tx::kFrameSize) / (kPathPoints - 1);
        const float v = a[s] + (b[s] - a[s]) * frac;
        const juce::Point<float> p(xl + float(i) * geo.pw / float(kPathPoints - 1), yb - v * geo.amplitude);
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    if (closed)
    {
        // Down to the baseline and back to the start, so that a fill covers the area between wave
        // and baseline.
        path.lineTo(xl + geo.pw, yb);
        path.lineTo(xl, yb);
        path.closeSubPath();
    }
    return path;
}
// A few samples across the table: a table that replaced another at the same address is
// told apart by its content.
float fingerprintOf(const tx::Wavetable& table)
{
    // The growing factor and the weight by sample and frame make the sum depend on where a value
    // sits, not just on which values occur. With one frame the four picks are all row 0, which is
    // harmless.
    float sum = 0.0f;
    const int last = table.numFrames - 1;
    for (int k : {0, last / 3, (2 * last) / 3, last})
        for (int s = 0; s < tx::kFrameSize; s += 227)
            sum = sum * 1.0001f + table.row(k, kShownLevel)[s] * float(s + k + 1);
    return sum;
}

void drawStack(juce::Graphics& g, const tx::Wavetable& table, const StackGeometry& geo, float position, bool on)
{
    // From position 1 down to 0, so the nearer frames are painted over the farther ones.
    for (int s = kStackedFrames - 1; s >= 0; --s)
    {
        const float f = float(s) / float(kStackedFrames - 1);
        // Highlight by distance from the current position: 1 on it, fading to 0 a third of the
        // table away. At position 0.5, frames below about 0.17 or above about 0.83 keep just the
        // base alpha.
        const float c = 1.0f - std::min(std::abs(f - position) * 3.0f, 1.0f);
        g.setColour(Palette::violet.interpolatedWith(Palette::cyan, c).withAlpha(0.25f * c + (on ? 0.16f : 0.07f)));
        g.strokePath(framePath(table, geo, f, false), juce::PathStrokeType(1.0f));
    }
}
} // namespace

WavetableDisplay::WavetableDisplay(TonnixProcessor& owner, int index) : processor(owner), oscIndex(index)
{
    startTimer(25);
}

WavetableDisplay::~WavetableDisplay() { stopTimer(); }

void WavetableDisplay::paint(juce::Graphics& g)
{
    const int base = tx::kOscBase + tx::kOscStride * oscIndex;
    // The oscillator's block of parameters starts with its on switch; the table position is two
    // further on.
    const bool on = rawValueAt(processor.parameters, base) > 0.5f;
    const float position = rawValueAt(processor.parameters, base + 2);
    const tx::Wavetable* table = processor.engine.tableForDisplay(oscIndex);
    // Everything below reads frames, so without any the backdrop has to do.
    if (table == nullptr || table->numFrames <= 0)
    {
        drawGridBackdrop(g, getLocalBounds().toFloat());
        return;
    }

    const int w = getWidth(), h = getHeight();
    const StackGeometry geo(w, h);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Whatever changes the look of the cached image must be part of this key, or the old picture
    // stays on screen.
    const StackKey key{table, table->numFrames, fingerprintOf(*table), position, scale, on, w, h};
    if (stack.isNull() || !(key == stackKey))
    {
        // Rendered in physical pixels and drawn back at 1 / scale to stay sharp: 300 units at
        // scale 1.5 give a 450 pixel wide image. The minimum of 1 keeps the image valid while the
        // display has no size.
        stack = juce::Image(juce::Image::ARGB, std::max(1, juce::roundToInt(float(w) * scale)),
                            std::max(1, juce::roundToInt(float(h) * scale)), true);
        juce::Graphics sg(stack);
        sg.addTransform(juce::AffineTransform::scale(scale));
        drawGridBackdrop(sg, getLocalBounds().toFloat());
        drawStack(sg, *table, geo, position, on);
        stackKey = key;
    }
    g.drawImageTransformed(stack, juce::AffineTransform::scale(1.0f / scale));

    if (on)
    {
        // Only brightens the drawing, so a relaxed read is enough. A peak of 0.3 gives 0.6; from
        // 0.5 up it stays at 1.
        const float level = std::min(2.0f * processor.peakLeft.load(std::memory_order_relaxed), 1.0f);
        int routes = 0;
        const float amount = sumModulationFor(processor.parameters, base + 2, routes);
        // Without a route the second wave would just lie on the first.
        if (routes > 0)
        {
            g.setColour(Palette::magenta.withAlpha(0.5f));
            g.strokePath(framePath(*table, geo, position + amount, false), juce::PathStrokeType(1.2f));
        }
        // `framePath` clamps its position itself, but `left` and `baseline` do not; the gradient
        // needs the same clamped value to sit under the wave.
        const float shown = juce::jlimit(0.0f, 1.0f, position);
        const float xl = geo.left(shown), yb = geo.baseline(shown);
        g.setGradientFill(juce::ColourGradient(Palette::cyan.withAlpha(0.28f + 0.2f * level), xl, yb - geo.amplitude,
                                               Palette::violet.withAlpha(0.02f), xl, yb + 0.3f * geo.amplitude, false));
        // The fill takes the closed path and the glow the open one, as stroking the closed path
        // would draw the baseline too.
        g.fillPath(framePath(*table, geo, position, true));
        const juce::Path wave = framePath(*table, geo, position, false);
        strokeGlow(g, wave, Palette::cyan, 1.6f, 0.9f + 0.6f * level);
        // `phase` keeps growing; its fraction is the share of the wave's length the dot has
        // travelled.
        const double along = phase - std::floor(phase);
        drawGlowDot(g, wave.getPointAlongPath(float(along) * wave.getLength()), juce::Colours::white, 2.0f + 2.0f * level);
    }

    const int n = table->numFrames;
    const juce::Rectangle<int> textArea(10, 6, juce::jmax(w - 20, 0), juce::jmax(h - 12, 0));
    g.setColour(Palette::dim);
    g.setFont(makeNumberFont(10.0f));
    // Shown counting from 1 and rounded to the nearest frame: 5 frames at position 0.6 read 3/5.
    const long frame = std::lround(float(n - 1) * position) + 1;
    g.drawText(juce::String(table->name).toUpperCase() + "  " + juce::String(frame) + "/" + juce::String(n), textArea,
               juce::Justification::topRight, false);

    if (dropHighlight)
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setColour(Palette::cyan.withAlpha(0.15f));
        g.fillRoundedRectangle(bounds, 6.0f);
        g.setColour(Palette::cyan);
        g.drawRoundedRectangle(bounds.reduced(1.0f), 6.0f, 1.5f);
        drawSpacedText(g, "Drop to import wavetable", bounds, juce::Justification::centred, 11.0f, 0.2f,
                       juce::Font::bold);
    }
    else if (status.isNotEmpty())
    {
        g.setColour(statusIsError ? Palette::magenta : Palette::dim);
        g.drawText(status, textArea, juce::Justification::bottomLeft, true);
    }
}

void WavetableDisplay::timerCallback()
{
    // In silence the dot needs about 83 ticks, some two seconds, to cross the wave; at a peak of 1
    // it needs 24.
    phase += double(processor.peakLeft.load(std::memory_order_relaxed)) * 0.03 + 0.012;
    repaint();
}

void WavetableDisplay::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

bool WavetableDisplay::isAudioFile(const juce::String& path)
{
    // The path test comes first because `juce::File` expects an absolute path. Only the name is
    // judged here, ignoring case; the contents are not looked at.
    return juce::File::isAbsolutePath(path) && juce::File(path).hasFileExtension(kAudioExtensions);
}

bool WavetableDisplay::isInterestedInFileDrag(const juce::StringArray& files)
{
    // One audio file in the list is enough to accept the drag; `importDropped` picks it out.
    for (const auto& f : files)
        if (isAudioFile(f))
            return true;
    return false;
}

void WavetableDisplay::fileDragEnter(const juce::StringArray&, int, int)
{
    dropHighlight = true;
    repaint();
}

void WavetableDisplay::fileDragExit(const juce::StringArray&)
{
    dropHighlight = false;
    repaint();
}

void WavetableDisplay::filesDropped(const juce::StringArray& files, int, int) { importDropped(files); }

void WavetableDisplay::importDropped(const juce::StringArray& files)
{
    dropHighlight = false;
    int first = -1;
    // Stops at the first match: for notes.txt, a.wav, b.flac it takes index 1, and the note after
    // the import reads "the first audio file of 3", counting the whole list.
    for (int i = 0; i < files.size() && first < 0; ++i)
        if (isAudioFile(files[i]))
            first = i;
    if (first < 0)
    {
        // Nothing is opened that does not even claim to be audio.
        status = "Not an audio file: " + (files.isEmpty() ? juce::String() : juce::File::createFileWithoutCheckingPath(files[0]).getFileName());
        statusIsError = true;
        repaint();
        return;
    }
    const juce::File file(files[first]);
    juce::String error;
    // On success a single file clears the status, which also removes the message of an earlier
    // failure.
    statusIsError = !processor.importWavetable(oscIndex, file, error);
    if (statusIsError)
        status = error;
    else if (files.size() > 1)
        status = "Imported " + file.getFileName() + ", the first audio file of " + juce::String(files.size());
    else
        status = {};
    repaint();
}
} // namespace ui

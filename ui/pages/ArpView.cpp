/*
 * Polls the processor's held-note mirror on a timer and draws the notes it has seen as a row of
 * bars, oldest at the left. Each tick updates the history first and then asks for a repaint, so
 * painting only reads what the tick left behind. The bars and the dark bands behind them share one
 * row calculation, scaled to the lowest and highest note in the history, so both shift when that
 * range changes.
 */
#include "ui/pages/ArpView.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParamWrite.h"

#include <algorithm>

namespace ui
{
namespace
{
constexpr int kTimerMs = 16;
constexpr int kMargin = 2;   // rows shown below the lowest and above the highest note

bool isBlackKey(int note)
{
    // The remainder of a negative note is negative, and paint asks for such notes in the margin
    // below note 0 or 1: -2 % 12 is -2, which this turns into 10.
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}
} // namespace

ArpView::ArpView(TonnixProcessor& p) : processor(p)
{
    history.reserve(kHistorySize + 1);
    startTimer(kTimerMs);
}

ArpView::~ArpView() { stopTimer(); }

void ArpView::timerCallback()
{
    followPlayedNotes();
    repaint();
}

void ArpView::followPlayedNotes()
{
    if (processor.heldNoteCount.load(std::memory_order_relaxed) <= 0)
    {
        // Forgetting the last note on silence lets the same note add another bar when it is played
        // again; while notes stay held, an unchanged newest note adds none.
        lastNote = -1;
        return;
    }
    const int newest = processor.heldNotes[0].load(std::memory_order_relaxed);
    if (newest == lastNote)
        return;
    history.push_back(newest);
    if (int(history.size()) > kHistorySize)
        history.erase(history.begin());
    lastNote = newest;
}

juce::Range<float> ArpView::rowSpan(int note, int lowest, int highest, float h)
{
    const float span = juce::jmax(0.0f, h - 32.0f);
    const float rh = span / float(highest - lowest + 2 * kMargin + 1);
    // With lowest 60, highest 65 and h 132, the span of 100 holds 10 rows of 10: note 60 runs from
    // 86 to 96, with its two margin rows reaching down to 116.
    return juce::Range<float>::withStartAndLength(16.0f + span - float(note - lowest + kMargin + 1) * rh, rh);
}

juce::Rectangle<float> ArpView::barBounds(int i, float w, float h) const
{
    // The history must not be empty, as both iterators are dereferenced below; paint returns early
    // in that case.
    const auto [lo, hi] = std::minmax_element(history.begin(), history.end());
    const float sw = juce::jmax(0.0f, w - 28.0f) / float(kHistorySize);
    const juce::Range<float> row = rowSpan(history[size_t(i)], *lo, *hi, h);
    return { 14.0f + float(i) * sw, row.getStart(), sw - 2.0f, row.getLength() - 1.0f };
}

void ArpView::paint(juce::Graphics& g)
{
    const float w = float(getWidth());
    const float h = float(getHeight());
    drawGridBackdrop(g, getLocalBounds().toFloat());
    if (history.empty())
    {
        const bool arpOn = rawValueAt(processor.parameters, tx::kArpBase) > 0.5f;
        g.setColour(Palette::dim);
        drawSpacedText(g, arpOn ? "Hold a chord to start the pattern" : "Turn the arp on and hold a chord",
                       getLocalBounds().toFloat(), juce::Justification::centred, 11.0f, 0.2f, juce::Font::bold);
        return;
    }

    const int lo = *std::min_element(history.begin(), history.end());
    const int hi = *std::max_element(history.begin(), history.end());
    const float laneWidth = juce::jmax(0.0f, w - 28.0f);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x40)));
    for (int p = lo - kMargin; p <= hi + kMargin; ++p)
        if (isBlackKey(p))
        {
            const juce::Range<float> row = rowSpan(p, lo, hi, h);
            g.fillRect(juce::Rectangle<float>(14.0f, row.getStart(), laneWidth, row.getLength()));
        }

    const int n = int(history.size());
    const bool sounding = processor.heldNoteCount.load(std::memory_order_relaxed) > 0;
    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> bar = barBounds(i, w, h);
        // The newest bar gets 0.85; in a full history the oldest gets (1 - 0.8 * 31 / 32) * 0.85,
        // about 0.19.
        const float alpha = (1.0f - 0.8f * float(n - 1 - i) / float(kHistorySize)) * 0.85f;
        g.setColour(Palette::cyan.interpolatedWith(Palette::magenta, float(i) / float(kHistorySize)).withAlpha(alpha));
        g.fillRoundedRectangle(bar, 2.0f);
        if (i == n - 1 && sounding)
            drawGlowDot(g, bar.getCentre(), juce::Colours::white, 3.0f);
    }

    g.setColour(Palette::dim);
    g.setFont(makeNumberFont(10.0f));
    const juce::Rectangle<float> corners(6.0f, 4.0f, juce::jmax(0.0f, w - 12.0f), juce::jmax(0.0f, h - 8.0f));
    g.drawText(juce::MidiMessage::getMidiNoteName(hi, true, true, 4), corners, juce::Justification::topLeft, false);
    g.drawText(juce::MidiMessage::getMidiNoteName(lo, true, true, 4), corners, juce::Justification::bottomLeft, false);
}
} // namespace ui

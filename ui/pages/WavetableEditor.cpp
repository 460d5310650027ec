/*
 * Edits an oscillator's user table, frame by frame, on the editor's own copy in `table`. The strip
 * picks the current frame, and the wave and harmonics views change it; all three reach back into
 * the editor for the frames. Table edits end in `commit`, which refreshes the views and hands the
 * whole table to the processor, while the two drawing views hold that back until the mouse is
 * released. Import runs the other way: the processor stores the table first and the editor then
 * fetches it. Menus and file dialogs answer later, so their callbacks check that the editor still
 * exists.
 */
#include "ui/pages/WavetableEditor.h"

#include "engine/wavetables/FrameTools.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/pages/WavetableDisplay.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace ui
{
namespace
{
// A 40 pixel tile plus a gap of 6. Painting, hit testing and scrolling all divide the strip by
// this.
constexpr int kStripRow = 46;
// The length of `amps`, which `showFrame` keeps up even for an empty table; the harmonics view
// indexes it without checking.
constexpr int kBars = 64;
// The rows above the tallest bar, kept for the caption: dim text under a bright bar is lost.
constexpr float kCaptionBand = 12.0f;
// Goes into the file's header; the samples are written as they are, without resampling.
constexpr double kExportRate = 44100.0;
constexpr int kExportBits = 32;   // the WAV writer's floating-point format
// The counts double as menu item ids, so none may be 0, the result of a dismissed menu.
const int kMorphCounts[] = {8, 16, 32, 64, 128, 256};

std::vector<float> sineFrame() { return tx::frameFromHarmonics({1.0f}); }

// The path of a frame across a view: 513 points, every fourth sample.
juce::Path waveCurve(const std::vector<float>& frame, float w, float h)
{
    juce::Path path;
    for (int j = 0; j <= 512; ++j)
    {
        // A full-scale sample reaches 0.45 of the height from the middle, leaving 5 % free at top
        // and bottom. The last point would be sample 2048, one past the end, hence the clamp.
        // `Wave::drawTo` inverts this mapping, so the two must change together.
        const juce::Point<float> p(w * float(j) / 512.0f,
                                   h / 2.0f - 0.45f * h * frame[size_t(std::min(4 * j, tx::kFrameSize - 1))]);
        if (j == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}
} // namespace

WavetableEditor::WavetableEditor(TonnixProcessor& processor) : processorRef(processor)
{
    addAndMakeVisible(strip);
    addAndMakeVisible(wave);
    addAndMakeVisible(harmonics);
    struct Action
    {
        const char* text;
        const char* tooltip;
        std::function<void()> click;
    };
    // The order is the order on screen, and `showMorphMenu` finds its button by index 5: a new
    // entry above "Morph Fill" shifts that index.
    const Action actions[] = {
        {"Import", "Load a WAV/AIFF/FLAC: wavetables, single cycles or any sample", [this] { openImportDialog(); }},
        {"Export", "Save as a 2048-sample-per-frame WAV", [this] { openExportDialog(); }},
        {"Add", "Insert a new sine frame after this one", [this] { insertFrame(false); }},
        {"Duplicate", "Duplicate this frame", [this] { insertFrame(true); }},
        {"Delete", "Delete this frame", [this] { deleteFrame(); }},
        {"Morph Fill", "Rebuild the table as a smooth morph from the first frame to the last", [this] { showMorphMenu(); }},
        {"Normalise", "Remove DC and bring the peak to full scale", [this] { normalise(); }},
        {"Smooth", "Soften the current frame", [this] { smoothCurrentFrame(); }},
        {"Reset", "Reset this frame to a sine", [this] { resetCurrentFrame(); }},
        {"Close", "Back to the oscillators", [this] { if (onClose) onClose(); }},
    };
    for (const Action& a : actions)
    {
        auto button = std::make_unique<juce::TextButton>(a.text);
        button->setTooltip(a.tooltip);
        button->onClick = a.click;
        addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }
}

WavetableEditor::~WavetableEditor() = default;

std::vector<float>* WavetableEditor::frame()
{
    // Null for an empty table. The pointer goes into `table.frames`, so it is good only until
    // frames are inserted, erased or replaced.
    if (currentFrame < 0 || currentFrame >= int(table.frames.size()))
        return nullptr;
    return &table.frames[size_t(currentFrame)];
}

void WavetableEditor::showFrame()
{
    const int n = int(table.frames.size());
    // Clamped before it is used as an index: after the last of 4 frames is deleted, `currentFrame`
    // is still 3 and becomes 2 here. An empty table gives 0, and the silent bars below.
    currentFrame = juce::jlimit(0, std::max(0, n - 1), currentFrame);
    harmonics.amps = n > 0 ? tx::harmonicsOfFrame(table.frames[size_t(currentFrame)], kBars)
                           : std::vector<float>(size_t(kBars), 0.0f);
    strip.scroll(0.0f);   // a smaller table may leave the strip scrolled past its end
    repaint();
    strip.repaint();
    wave.repaint();
    harmonics.repaint();
}

void WavetableEditor::commit()
{
    // The views come first, so `currentFrame` is valid again by the time the table is handed over.
    // The processor gets the complete table, whichever frame was edited.
    showFrame();
    processorRef.setUserTableDeferred(oscIndex, table);
}

void WavetableEditor::selectFrame(int index)
{
    // Changes the view and not the table, so nothing is committed.
    if (index < 0 || index >= int(table.frames.size()))
        return;
    currentFrame = index;
    showFrame();
}

void WavetableEditor::insertFrame(bool duplicate)
{
    if (table.frames.size() >= size_t(tx::kMaxFrames))
        return;
    const std::vector<float>* current = frame();
    // Copied before the insertion, which may move the frames and leave `current` dangling. An
    // empty table has nothing to duplicate and gets a sine instead.
    std::vector<float> added = duplicate && current != nullptr ? *current : sineFrame();
    // Right after the current frame, and the new one becomes current: with frame index 2 shown, it
    // goes to index 3.
    const size_t at = table.frames.empty() ? 0 : size_t(currentFrame) + 1;
    table.frames.insert(table.frames.begin() + std::ptrdiff_t(at), std::move(added));
    currentFrame = int(at);
    commit();
}

void WavetableEditor::deleteFrame()
{
    // The last remaining frame cannot be deleted.
    if (table.frames.size() < 2 || frame() == nullptr)
        return;
    // `currentFrame` stays as it is, so the following frame moves into view; `showFrame` corrects
    // it when there is none.
    table.frames.erase(table.frames.begin() + currentFrame);
    commit();
}

void WavetableEditor::normalise()
{
    // Works on the table as a whole, unlike Smooth and Reset, which touch the current frame alone.
    tx::normaliseUserTable(table);
    commit();
}

void WavetableEditor::smoothCurrentFrame()
{
    if (auto* f = frame())
        tx::smoothFrame(*f, 0.3f);
    commit();
}

void WavetableEditor::resetCurrentFrame()
{
    if (auto* f = frame())
        *f = sineFrame();
    commit();
}

void WavetableEditor::applyMorphFill(int menuResult)
{
    if (std::find(std::begin(kMorphCounts), std::end(kMorphCounts), menuResult) == std::end(kMorphCounts))
        return;   // dismissed
    tx::morphFill(table, menuResult);
    // The old index means nothing among the newly made frames.
    currentFrame = 0;
    commit();
}

void WavetableEditor::showMorphMenu()
{
    juce::PopupMenu menu;
    for (int n : kMorphCounts)
        menu.addItem(n, juce::String(n) + " frames");
    // The menu returns at once and its callback may come after the editor has been deleted; the
    // safe pointer is null by then.
    juce::Component::SafePointer<WavetableEditor> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(buttons[5].get()), [safe](int result) {
        if (safe != nullptr)
            safe->applyMorphFill(result);
    });
}

bool WavetableEditor::importFile(const juce::File& file, juce::String& error)
{
    if (!WavetableDisplay::isAudioFile(file.getFullPathName()))
    {
        error = "Not an audio file: " + file.getFileName();   // refused before anything is read
        return false;
    }
    // On failure the editor's copy and current frame stay as they were, and `error` goes back to
    // the caller.
    if (!processorRef.importWavetable(oscIndex, file, error))
        return false;
    // The processor has stored and published the imported table already.
    table = processorRef.getUserTable(oscIndex);
    currentFrame = 0;
    // Not `commit`, which would send the processor the table it has just supplied.
    showFrame();
    return true;
}

void WavetableEditor::openImportDialog()
{
    // Held in a member because the chooser must outlive this call while its dialog is open. The
    // pattern merely filters the list; `importFile` checks the name itself.
    chooser = std::make_unique<juce::FileChooser>("Import wavetable or sample", juce::File(), "*.wav;*.aif;*.aiff;*.flac");
    launchChooser(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, "Import failed",
                  [](WavetableEditor& e, const juce::File& f, juce::String& error) { return e.importFile(f, error); });
}

void WavetableEditor::launchChooser(int flags, const juce::String& failureTitle,
                                    std::function<bool(WavetableEditor&, const juce::File&, juce::String&)> handle)
{
    // `chooser` must be set before this call. The handler is given the editor as an argument
    // instead of capturing it, so the one pointer kept while the dialog is open is the safe one. A
    // handler that returns false must have filled `error`, which becomes the text of the message
    // box.
    juce::Component::SafePointer<WavetableEditor> safe(this);
    chooser->launchAsync(flags, [safe, failureTitle, handle](const juce::FileChooser& fc) {
        const juce::File file = fc.getResult();
        if (safe == nullptr || file == juce::File())
            return;   // the editor is gone, or the dialog was cancelled
        juce::String error;
        if (!handle(*safe, file, error))
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, failureTitle, error);
    });
}

juce::File WavetableEditor::exportFolder()
{
    const juce::File music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    // An empty file means the system names no music folder; it is passed on, and
    // `defaultExportFile` then proposes nothing.
    if (music == juce::File() || music.isDirectory())
        return music;
    // A fresh account has no music folder yet. Only that one folder is made, never a path
    // of missing folders; where it cannot be made, the home folder is proposed instead.
    if (music.getParentDirectory().isDirectory() && music.createDirectory().wasOk())
        return music;
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    return home.isDirectory() ? home : juce::File();
}

juce::File WavetableEditor::defaultExportFile() const
{
    const juce::File folder = exportFolder();
    // The name may come from a stored document: it must not lead anywhere but this folder.
    const juce::String name = juce::File::createLegalFileName(juce::String(table.name)) + ".wav";
    return folder == juce::File() ? juce::File() : folder.getChildFile(name);
}

void WavetableEditor::openExportDialog()
{
    chooser = std::make_unique<juce::FileChooser>("Export wavetable", defaultExportFile(), "*.wav");
    launchChooser(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting,
                  "Export failed",
                  [](WavetableEditor& e, const juce::File& f, juce::String& error) { return e.exportToFile(f, error); });
}

bool WavetableEditor::exportToFile(const juce::File& target, juce::String& error) const
{
    // The frames are laid end to end in one channel, 8 frames making 16384 samples. The file is
    // written beside the target, read back and only then moved into place, so a failure while
    // writing or checking leaves an existing target untouched.
    const int samples = int(table.frames.size()) * tx::kFrameSize;
    juce::AudioBuffer<float> buffer(1, std::max(samples, 1));
    buffer.clear();
    // A frame shorter than the full size leaves the rest of its slot at the zeros set above; a
    // longer one is cut, so that it cannot run into the next slot.
    for (size_t f = 0; f < table.frames.size(); ++f)
        std::copy_n(table.frames[f].begin(), std::min<size_t>(table.frames[f].size(), size_t(tx::kFrameSize)),
                    buffer.getWritePointer(0, int(f) * tx::kFrameSize));

    const juce::TemporaryFile temp(target);   // beside the target; deleted unless moved over it
    {
        // The inner block ends the writer's life before the file is read back: its destructor
        // completes the header and closes the stream. On an early return, too, stream and writer
        // go before `temp`, which then deletes a closed file.
        std::unique_ptr<juce::OutputStream> stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "Could not write to " + target.getParentDirectory().getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), kExportRate, 1, kExportBits, {}, 0));
        if (writer == nullptr)
        {
            error = "Could not start a WAV file at " + target.getFullPathName();
            return false;
        }
        // Released only now, since a failed `createWriterFor` leaves the stream with its caller;
        // before the null check it would leak, and kept any longer it would be deleted twice.
        stream.release();   // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, samples))
        {
            error = "Could not write " + target.getFileName() + " (is the disk full?)";
            return false;
        }
    }
    // Closing may fail silently (a full disk while flushing): check what landed on disk.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> check(wav.createReaderFor(temp.getFile().createInputStream().release(), true));
    // Compares length and channel count, which exposes a truncated file; the sample values
    // themselves are not compared.
    if (check == nullptr || check->lengthInSamples != samples || check->numChannels != 1)
    {
        error = "Could not write " + target.getFileName() + " (is the disk full?)";
        return false;
    }
    // The reader holds the temporary file open, and Windows will not move an open file.
    check.reset();
    if (!temp.overwriteTargetFileWithTemporary())
    {
        error = "Could not replace " + target.getFullPathName();
        return false;
    }
    return true;
}

void WavetableEditor::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(Palette::background.withAlpha(juce::uint8(0xF0)));
    g.fillRoundedRectangle(bounds, 10.0f);
    drawHudPanel(g, bounds, Palette::cyan);
    g.setColour(Palette::text);
    // Oscillator index 0 is shown as A, 1 as B. Frame numbers below count from 1 in the same way,
    // while `currentFrame` counts from 0.
    drawSpacedText(g, "Wavetable Editor  -  Osc " + juce::String::charToString(juce::juce_wchar('A' + oscIndex)),
                   {18.0f, 10.0f, 400.0f, 22.0f}, juce::Justification::centredLeft, 13.0f, 0.3f, juce::Font::bold);
    g.setColour(Palette::cyan);
    g.setFont(makeNumberFont(11.0f));
    g.drawText(juce::String(table.name) + "   frame " + juce::String(currentFrame + 1) + " / "
                   + juce::String(int(table.frames.size())),
               juce::Rectangle<int>(180, 40, 500, 18), juce::Justification::centredLeft, true);
    g.setColour(Palette::dim);
    drawSpacedText(g, "Draw on the wave. Drag harmonic bars. Drop a WAV on the oscillator display to import.",
                   {180.0f, float(getHeight() - 22), 700.0f, 14.0f}, juce::Justification::centredLeft, 8.5f, 0.15f);
}

void WavetableEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    strip.setBounds(12, 40, 150, h - 52);
    // The wave gets three fifths of the height left after the fixed margins. At a height of 600 it
    // spans 62 to 362 and the harmonics 370 to 572, which leaves room for the hint line at 578.
    // The width stops 14 pixels short of the button column.
    wave.setBounds(180, 62, w - 340, (3 * h - 300) / 5);
    harmonics.setBounds(180, wave.getBottom() + 8, wave.getWidth(), h - wave.getBottom() - 36);
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds(w - 146, 40 + 32 * int(i), 132, 26);
}

// ---- strip ----

void WavetableEditor::Strip::paint(juce::Graphics& g)
{
    drawGridBackdrop(g, getLocalBounds().toFloat());
    const int w = getWidth(), h = getHeight();
    const auto& frames = editor.table.frames;
    g.setFont(makeNumberFont(9.0f));
    // Starts at the first scrolled-in frame and ends with the row that crosses the bottom edge, so
    // long tables cost no more than the visible part.
    for (int c = firstShown; c < int(frames.size()) && (c - firstShown) * kStripRow < h; ++c)
    {
        const int r = (c - firstShown) * kStripRow;
        const bool current = c == editor.currentFrame;
        g.setColour(current ? Palette::cyan.withAlpha(juce::uint8(0x2E)) : juce::Colours::white.withAlpha(juce::uint8(0x08)));
        g.fillRoundedRectangle(juce::Rectangle<float>(4.0f, float(r + 4), float(w - 8), 40.0f), 4.0f);
        juce::Path thumb;
        for (int i = 0; i <= 64; ++i)
        {
            // 65 points, the last at sample 2047. The swing of 16 pixels around the tile's middle
            // stays inside its 40 pixels.
            const juce::Point<float> p(28.0f + float(w - 36) * float(i) / 64.0f,
                                       float(r + 24) - 16.0f * frames[size_t(c)][size_t((2047 * i) / 64)]);
            if (i == 0)
                thumb.startNewSubPath(p);
            else
                thumb.lineTo(p);
        }
        g.setColour(current ? Palette::cyan : Palette::violet.withAlpha(juce::uint8(0xB2)));
        g.strokePath(thumb, juce::PathStrokeType(1.0f));
        g.setColour(Palette::dim);
        g.drawText(juce::String(c + 1), juce::Rectangle<int>(4, r + 4, 22, 40), juce::Justification::centred, false);
    }
}

int WavetableEditor::Strip::frameAt(int y) const
{
    // Needed because integer division rounds towards zero: y = -10 would otherwise count as the
    // first visible row.
    if (y < 0)
        return -1;
    // With `firstShown` at 3, y = 100 is row 2 of the strip and so frame index 5. Below the last
    // frame the answer is -1.
    const int c = y / kStripRow + firstShown;
    return c < int(editor.table.frames.size()) ? c : -1;
}

void WavetableEditor::Strip::mouseDown(const juce::MouseEvent& e)
{
    const int c = frameAt(e.getPosition().y);
    if (c >= 0)
        editor.selectFrame(c);
}

void WavetableEditor::Strip::scroll(float deltaY)
{
    // The last start that still fills the strip, counting whole rows: 20 frames in a strip 480
    // high, with 10 whole rows, scroll to 10 at most. A table that fits does not scroll.
    const int last = std::max(0, int(editor.table.frames.size()) - getHeight() / kStripRow);
    // Wheel up goes towards the first frame: a delta of 0.25 moves two rows. A delta of 0 just
    // applies the limits again, as `showFrame` needs after the table shrank.
    firstShown = juce::jlimit(0, last, firstShown - int(8.0f * deltaY));
    repaint();
}

void WavetableEditor::Strip::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    scroll(wheel.deltaY);
}

// ---- wave ----

void WavetableEditor::Wave::paint(juce::Graphics& g)
{
    drawGridBackdrop(g, getLocalBounds().toFloat());
    const float w = float(getWidth()), h = float(getHeight());
    g.setColour(Palette::cyan.withAlpha(juce::uint8(0x26)));
    g.fillRect(0, int(h / 2.0f), getWidth(), 1);
    const auto& frames = editor.table.frames;
    const int c = editor.currentFrame;
    if (c < 0 || c >= int(frames.size()))
        return;
    g.setColour(Palette::violet.withAlpha(juce::uint8(0x4C)));
    // The neighbours go first, so the current frame's glow lies over them; the first and last
    // frame have just one.
    for (int neighbour : {c - 1, c + 1})
        if (neighbour >= 0 && neighbour < int(frames.size()))
            g.strokePath(waveCurve(frames[size_t(neighbour)], w, h), juce::PathStrokeType(1.0f));
    strokeGlow(g, waveCurve(frames[size_t(c)], w, h), Palette::cyan, 1.6f, 1.0f);
}

void WavetableEditor::Wave::mouseDown(const juce::MouseEvent& e)
{
    // Starting from the point itself makes the first `drawTo` set a single sample instead of a
    // line from where the previous stroke ended.
    lastPoint = e.position;
    drawTo(e.position);
}

void WavetableEditor::Wave::mouseDrag(const juce::MouseEvent& e) { drawTo(e.position); }

// During the stroke the samples change in the editor's copy alone; the release sends them to the
// processor and brings the harmonic bars up to date.
void WavetableEditor::Wave::mouseUp(const juce::MouseEvent&) { editor.commit(); }

void WavetableEditor::Wave::drawTo(juce::Point<float> p)
{
    auto* f = editor.frame();
    const float w = float(getWidth()), h = float(getHeight());
    if (f == nullptr || w <= 0.0f || h <= 0.0f)
        return;
    const auto indexOf = [w](juce::Point<float> q) {
        // A pointer dragged outside the view keeps drawing on the first or last sample.
        return juce::jlimit(0, tx::kFrameSize - 1, int(q.x / w * float(tx::kFrameSize)));
    };
    const auto valueOf = [h](juce::Point<float> q) { return juce::jlimit(-1.0f, 1.0f, (h / 2.0f - q.y) / (0.45f * h)); };
    const int ia = indexOf(lastPoint), ib = indexOf(p);
    const float va = valueOf(lastPoint), vb = valueOf(p);
    // A single sample is its own case, as the interpolation below would divide by zero.
    if (ia == ib)
        (*f)[size_t(ib)] = vb;
    else
        for (int i = std::min(ia, ib); i <= std::max(ia, ib); ++i)
            (*f)[size_t(i)] = va + (vb - va) * float(i - ia) / float(ib - ia);
    lastPoint = p;
    repaint();
}

// ---- harmonics ----

void WavetableEditor::Harmonics::paint(juce::Graphics& g)
{
    drawGridBackdrop(g, getLocalBounds().toFloat());
    const float w = float(getWidth()), h = float(getHeight());
    // The loudest harmonic sets the full height. The tiny minimum avoids dividing by zero when the
    // frame is silent.
    const float m = std::max(1.0e-6f, *std::max_element(amps.begin(), amps.end()));
    const float bw = (w - 8.0f) / float(kBars);
    const float full = barRange();
    for (int k = 0; k < kBars; ++k)
    {
        // The square root lifts weak harmonics into view: a quarter of the loudest amplitude
        // stands half as high. `setBarAt` squares the pointer height to match.
        const float height = full * std::sqrt(std::max(0.0f, amps[size_t(k)]) / m);
        g.setColour(Palette::cyan.interpolatedWith(Palette::magenta, float(k) / float(kBars)).withAlpha(juce::uint8(0xCC)));
        g.fillRect(juce::Rectangle<float>(4.0f + float(k) * bw, h - 4.0f - height, bw - 2.0f, height));
    }
    g.setColour(Palette::dim);
    g.setFont(makeNumberFont(9.0f));
    g.drawText("HARMONICS 1-64", juce::Rectangle<int>(6, 3, std::max(0, getWidth() - 12), std::max(0, getHeight() - 6)),
               juce::Justification::topLeft, false);
}

// Used for drawing and for the mouse alike, so that a bar ends where the pointer is. A view 202
// high gives bars of up to 182.
float WavetableEditor::Harmonics::barRange() const { return std::max(0.0f, float(getHeight()) - 8.0f - kCaptionBand); }

void WavetableEditor::Harmonics::setBarAt(juce::Point<float> p)
{
    const float w = float(getWidth()), h = float(getHeight());
    // Also keeps the two divisions below away from zero.
    if (w <= 8.0f || barRange() <= 0.0f)
        return;
    // In a view 648 wide each bar takes 10 pixels, so x = 25 falls on index 2, the third harmonic.
    // Beyond the edges the outermost bar is taken.
    const int k = juce::jlimit(0, kBars - 1, int((p.x - 4.0f) / ((w - 8.0f) / float(kBars))));
    const float d = juce::jlimit(0.0f, 1.0f, (h - 4.0f - p.y) / barRange());
    // Relative to the loudest bar, as in `paint`: with that at 1, half height stores 0.25, which
    // is drawn at half height again. The floor of 0.5 lets bars be raised from a silent frame,
    // where a scale of 0 would hold them down.
    const float scale = std::max(0.5f, *std::max_element(amps.begin(), amps.end()));
    amps[size_t(k)] = d * d * scale;
    repaint();
}

void WavetableEditor::Harmonics::mouseDown(const juce::MouseEvent& e) { setBarAt(e.position); }
void WavetableEditor::Harmonics::mouseDrag(const juce::MouseEvent& e) { setBarAt(e.position); }

void WavetableEditor::Harmonics::mouseUp(const juce::MouseEvent&)
{
    // The bars move freely during the drag and become a frame on release. It is built from these
    // 64 amplitudes alone; nothing else of the old wave is passed on. `commit` then analyses the
    // new frame, replacing `amps` with what it finds.
    if (auto* f = editor.frame())
        *f = tx::frameFromHarmonics(amps);
    editor.commit();
}
} // namespace ui

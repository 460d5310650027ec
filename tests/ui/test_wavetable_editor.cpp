// The wavetable editor's frame tools, drawing, selection and WAV export on small tables.
#include "KitProbes.h"
#include "UiFixture.h"

#include "engine/wavetables/FrameTools.h"
#include "ui/pages/WavetableEditor.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace
{
// n distinct, already normalised frames: frame i holds harmonics 1 and i + 2.
tx::UserTable tableOf(int n)
{
    tx::UserTable t;
    t.name = "Test";
    for (int i = 0; i < n; ++i)
    {
        // The last entry is harmonic i % 60 + 2, so frame 0 has harmonics 1 and 2, frame 59 has 1
        // and 61, and frame 60 starts over with 1 and 2. That keeps the content below the 64
        // harmonics the editor analyses.
        std::vector<float> amps(size_t(i % 60 + 2), 0.0f);
        amps[0] = 1.0f;
        amps.back() = 0.5f;
        t.frames.push_back(tx::frameFromHarmonics(amps));
    }
    // With the table normalised here, a stored copy can be compared exactly with a fresh
    // tableOf(n), which builds the same frames again.
    tx::normaliseUserTable(t);
    return t;
}

class WavetableEditorTest : public UiFixture
{
protected:
    void SetUp() override
    {
        // folder and processor come from the base fixture, so it is set up first. HOME is changed
        // before the editor exists, so its constructor cannot see the real one.
        UiFixture::SetUp();
        // The user's folders lie below a home of the test's own: a fresh account's, without
        // a music folder, and nothing the export proposes lands in the real home.
        home = folder.getChildFile("home");
        ASSERT_TRUE(home.createDirectory());
        setHome(home);
        editor = std::make_unique<ui::WavetableEditor>(*processor);
        editor->setBounds(0, 0, 1168, 520);
    }

    void TearDown() override
    {
        // An empty realHome means HOME was not set before the test, so the variable is removed
        // rather than set to an empty string.
        if (realHome)
            setenv("HOME", realHome->c_str(), 1);
        else
            unsetenv("HOME");
        UiFixture::TearDown();
    }

    void setHome(const juce::File& f)
    {
        // Only the first call saves the value. A test may call setHome again, and without the
        // check the test's own home would be taken for the real one and left in the environment.
        if (const char* h = std::getenv("HOME"); h != nullptr && !realHome)
            realHome = h;
        setenv("HOME", f.getFullPathName().toRawUTF8(), 1);
    }

    void open(int frames, int current = 0)
    {
        // The tests read getUserTable(0) and osc_a_table, which belong to oscillator 0. commit
        // hands the table to the processor and finishDeferredUserTables completes the pending
        // part, so a test starts with nothing left to arrive.
        editor->oscIndex = 0;
        editor->table = tableOf(frames);
        editor->currentFrame = current;
        editor->commit();
        processor->finishDeferredUserTables();
    }

    void press(const juce::String& text)
    {
        for (auto& b : editor->buttons)
            if (b->getButtonText() == text)
                return b->onClick();
        FAIL() << "no button " << text;
    }

    std::unique_ptr<ui::WavetableEditor> editor;
    juce::File home;
    std::optional<std::string> realHome;
};
} // namespace

TEST_F(WavetableEditorTest, FrameToolsAtOneAndAtTheFrameLimit)
{
    struct Case
    {
        const char* button;
        int frames, current;
        int framesAfter, currentAfter;
    };
    // 256 is the most frames and 1 the fewest: at these limits the buttons change neither the
    // table nor the selection. Below the limit a new frame goes in after the current one and
    // becomes current.
    const Case cases[] = {
        {"Add", 1, 0, 2, 1},           {"Add", 256, 3, 256, 3},
        {"Duplicate", 1, 0, 2, 1},     {"Duplicate", 256, 3, 256, 3},
        {"Delete", 1, 0, 1, 0},        {"Delete", 256, 255, 255, 254},   // the new last frame is shown
        {"Delete", 4, 1, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(c.frames) + " frames");
        open(c.frames, c.current);
        const tx::UserTable before = editor->table;
        press(c.button);
        ASSERT_EQ(int(editor->table.frames.size()), c.framesAfter);
        EXPECT_EQ(editor->currentFrame, c.currentAfter);
        EXPECT_EQ(processor->getUserTable(0).frames, editor->table.frames);   // stored at once
        const std::string b = c.button;
        if (c.framesAfter > c.frames)
        {
            const auto& added = editor->table.frames[size_t(c.current + 1)];
            EXPECT_EQ(added, b == "Duplicate" ? before.frames[size_t(c.current)] : tx::frameFromHarmonics({1.0f}));
            EXPECT_EQ(editor->table.frames[size_t(c.current)], before.frames[size_t(c.current)]);
        }
        if (b == "Delete" && c.framesAfter < c.frames)
        {
            // The frame now at the selected place is the old one after it: deleting frame 1 of 4
            // puts old frame 2 at index 1. After deleting the last, frame 255 of 256, index 254
            // must still hold old frame 254.
            EXPECT_EQ(editor->table.frames[size_t(c.current) - (c.current == c.frames - 1 ? 1 : 0)],
                      before.frames[size_t(c.current + (c.current == c.frames - 1 ? -1 : 1))]);
        }
    }
}

TEST_F(WavetableEditorTest, MorphFillNormaliseSmoothAndReset)
{
    for (int n : {8, 16, 32, 64, 128, 256})
    {
        // Frame 40 is selected each time; it would be past the end for 8, 16 and 32 frames. The
        // fill goes back to frame 0 for the larger sizes as well.
        open(256, 40);
        editor->applyMorphFill(n);
        EXPECT_EQ(int(editor->table.frames.size()), n);
        EXPECT_EQ(editor->currentFrame, 0);
    }
    open(5, 2);
    editor->applyMorphFill(0);   // dismissed
    EXPECT_EQ(editor->table.frames, tableOf(5).frames);

    open(3, 1);
    // The frames are changed in place: a sample of 1 becomes 0.75 and one of -1 becomes -0.25, so
    // there is both an offset to remove and a level to raise.
    for (auto& f : editor->table.frames)
        for (auto& x : f)
            x = 0.25f + 0.5f * x;   // DC and half level
    press("Normalise");
    float peak = 0.0f;
    for (const auto& f : editor->table.frames)
    {
        double sum = 0.0;
        for (float x : f)
        {
            sum += x;
            peak = std::max(peak, std::abs(x));
        }
        // The offset is checked in each frame but the peak over the whole table, so nothing here
        // says that a quieter frame reaches 1 on its own.
        EXPECT_NEAR(sum / tx::kFrameSize, 0.0, 1.0e-4);
    }
    EXPECT_NEAR(peak, 1.0f, 1.0e-5f);

    open(3, 1);
    press("Smooth");
    EXPECT_NE(editor->table.frames[1], tableOf(3).frames[1]);
    EXPECT_EQ(editor->table.frames[0], tableOf(3).frames[0]);
    EXPECT_EQ(editor->table.frames[2], tableOf(3).frames[2]);
    press("Reset");
    EXPECT_EQ(editor->table.frames[1], tx::frameFromHarmonics({1.0f}));
    EXPECT_NEAR(editor->harmonics.amps[0], 1.0f, 1.0e-3f);   // the analysis follows the frame
}

TEST_F(WavetableEditorTest, DrawingALineChangesExactlyTheSamplesBetween)
{
    open(2, 0);
    auto& wave = editor->wave;   // 828 x 252
    const float w = float(wave.getWidth()), h = float(wave.getHeight());
    // Both conversions mirror the view's scale. At 828 x 252, x 200.5 gives sample 495 and x 420.5
    // gives 1040; y 60 gives (126 - 60) / 113.4 = 0.582 and y 200 gives -0.653.
    const auto indexAt = [&](float x) { return int(x / w * tx::kFrameSize); };
    const auto valueAt = [&](float y) { return (h / 2.0f - y) / (0.45f * h); };
    for (bool rightToLeft : {false, true})
    {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        open(2, 0);
        const std::vector<float> before = editor->table.frames[0];
        juce::Point<float> a(200.5f, 60.0f), b(420.5f, 200.0f);
        if (rightToLeft)
            std::swap(a, b);
        wave.mouseDown(kitprobe::mouseAt(wave, a));
        // One drag event covers 220 px, or 546 samples, so the view has to fill in the line
        // between two mouse positions by itself.
        wave.mouseDrag(kitprobe::mouseAt(wave, b));
        EXPECT_EQ(processor->getUserTable(0).frames[0], before);   // heard only on release
        const int lo = indexAt(std::min(a.x, b.x)), hi = indexAt(std::max(a.x, b.x));
        const float vlo = valueAt(a.x < b.x ? a.y : b.y), vhi = valueAt(a.x < b.x ? b.y : a.y);
        const auto& after = editor->table.frames[0];
        for (int i = 0; i < tx::kFrameSize; ++i)
        {
            if (i < lo || i > hi)
                ASSERT_EQ(after[size_t(i)], before[size_t(i)]) << "sample " << i;
            else
                ASSERT_NEAR(after[size_t(i)], vlo + (vhi - vlo) * float(i - lo) / float(hi - lo), 1.0e-5f) << i;
        }
        wave.mouseUp(kitprobe::mouseAt(wave, b));
        EXPECT_EQ(processor->getUserTable(0).frames[0], after);
        EXPECT_EQ(editor->table.frames[1], tableOf(2).frames[1]);
    }

    open(2, 0);
    const std::vector<float> before = editor->table.frames[0];
    // Sample 742 takes the value (126 - 20) / 113.4 = 0.935. The button is not released, so this
    // is the effect of mouseDown alone.
    wave.mouseDown(kitprobe::mouseAt(wave, {300.0f, 20.0f}));   // a click without movement
    int changed = 0;
    for (int i = 0; i < tx::kFrameSize; ++i)
        changed += editor->table.frames[0][size_t(i)] != before[size_t(i)] ? 1 : 0;
    EXPECT_EQ(changed, 1);
    EXPECT_NEAR(editor->table.frames[0][size_t(indexAt(300.0f))], valueAt(20.0f), 1.0e-6f);
}

TEST_F(WavetableEditorTest, SelectingAFramePublishesNothing)
{
    open(12, 0);
    // Pointing the oscillator at a factory table shows any publication: it switches back.
    setValue("osc_a_table", 0.0f);
    // Rows are 46 px high, so y 148 falls in row 3.
    editor->strip.mouseDown(kitprobe::mouseAt(editor->strip, {60.0f, 46.0f * 3 + 10.0f}));
    EXPECT_EQ(editor->currentFrame, 3);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = -1.0f;
    editor->strip.mouseWheelMove(kitprobe::mouseAt(editor->strip, {60.0f, 10.0f}), wheel);
    EXPECT_EQ(editor->strip.firstShown, 2);   // 12 frames, 10 rows shown: the last reaches the bottom
    // The ten rows end at y 460. By plain arithmetic y 470 with two rows scrolled off is index 12,
    // one past the last frame, so the click must be ignored.
    editor->strip.mouseDown(kitprobe::mouseAt(editor->strip, {60.0f, 470.0f}));   // below the last frame
    EXPECT_EQ(editor->currentFrame, 3);
    // Any publication still pending is carried out first; otherwise the unchanged table choice
    // would prove nothing.
    processor->finishDeferredUserTables();
    EXPECT_EQ(value("osc_a_table"), 0.0f);
    EXPECT_EQ(editor->harmonics.amps, tx::harmonicsOfFrame(editor->table.frames[3], 64));

    press("Reset");   // an edit does publish
    processor->finishDeferredUserTables();
    EXPECT_EQ(value("osc_a_table"), 5.0f);
}

TEST_F(WavetableEditorTest, ExportThenImportGivesBackTheFrames)
{
    const juce::File file = folder.getChildFile("round trip.wav");
    open(3, 1);
    juce::String error;
    ASSERT_TRUE(editor->exportToFile(file, error)) << error;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 1u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_EQ(reader->lengthInSamples, 3 * tx::kFrameSize);
    reader.reset();

    // A copy, because open and importFile replace the editor's table. Starting again from one
    // frame makes sure the three frames found later come from the file.
    const tx::UserTable exported = editor->table;
    open(1, 0);
    ASSERT_TRUE(editor->importFile(file, error)) << error;
    ASSERT_EQ(editor->table.frames.size(), exported.frames.size());
    for (size_t f = 0; f < exported.frames.size(); ++f)
        for (size_t s = 0; s < size_t(tx::kFrameSize); ++s)
            ASSERT_NEAR(editor->table.frames[f][s], exported.frames[f][s], 1.0e-6f);
    EXPECT_EQ(editor->currentFrame, 0);
    EXPECT_EQ(editor->defaultExportFile().getFileName(), "round trip.wav");
}

TEST_F(WavetableEditorTest, FailedExportLeavesTheExistingFileAsItWas)
{
    const juce::File file = folder.getChildFile("precious.wav");
    const juce::String original = "the user's own file, not to be lost";
    ASSERT_TRUE(file.replaceWithText(original));
    juce::MemoryBlock before;
    ASSERT_TRUE(file.loadFileAsData(before));
    open(256, 0);

    // A full disk: no file may grow beyond 64 KiB while the 2 MiB table is written.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write over the limit raises SIGXFSZ, which by default ends the process. Ignored, it makes
    // the write fail with an error that exportToFile can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    juce::String error;
    const bool written = editor->exportToFile(file, error);
    // The limit and the signal handler apply to the whole process, so both are put back before the
    // results are checked or another file is written.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains("precious.wav")) << error;
    juce::MemoryBlock after;
    ASSERT_TRUE(file.loadFileAsData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 1);   // no temporary left behind

    EXPECT_FALSE(editor->exportToFile(folder.getChildFile("no such folder").getChildFile("x.wav"), error));
    EXPECT_TRUE(error.isNotEmpty());
}

TEST_F(WavetableEditorTest, ExportProposesAPlaceItCanWriteOnAFreshAccount)
{
    open(3, 1);
    editor->table.name = "Saw (edit)";
    const juce::File music = home.getChildFile("Music");
    ASSERT_FALSE(music.exists());
    // Asking for the proposal is what creates Music, so the folder has to be checked as absent
    // before this call.
    const juce::File proposed = editor->defaultExportFile();
    EXPECT_EQ(proposed, music.getChildFile("Saw (edit).wav"));
    EXPECT_TRUE(music.isDirectory());
    // That one folder is made, and nothing else (the desktop's own settings may appear as
    // hidden folders).
    EXPECT_EQ(home.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true).size(), 1);
    juce::String error;
    ASSERT_TRUE(editor->exportToFile(proposed, error)) << error;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(proposed.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 3 * tx::kFrameSize);
    reader.reset();
    EXPECT_EQ(editor->defaultExportFile(), proposed);   // the folder there is kept as it is

    // A home that does not exist is not made up: no folder is proposed.
    const juce::File missing = folder.getChildFile("nobody");
    setHome(missing);
    // An empty juce::File stands for no proposal, so a caller has to test for it before using the
    // path.
    EXPECT_EQ(editor->defaultExportFile(), juce::File());
    EXPECT_FALSE(missing.exists());
}

TEST_F(WavetableEditorTest, HarmonicsCaptionStaysClearOfTheBars)
{
    open(1, 0);
    auto& bars = editor->harmonics;   // 828 x 170
    std::fill(bars.amps.begin(), bars.amps.end(), 0.0f);
    const juce::Image silent = paintToImage(bars);
    // The caption: the bright pixels of the top left corner over no bars at all.
    juce::Rectangle<int> caption;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 160; ++x)
            if (kitprobe::brightness(silent.getPixelAt(x, y)) > 0.25f)
                caption = caption.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                            : caption.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    // A missing caption would leave the rectangle empty and let the comparison below pass on
    // almost no pixels.
    ASSERT_GT(caption.getWidth(), 50) << "no caption found";

    // All three shapes have a first amplitude of 1, so the first bar is at full height in each;
    // they differ in how far the rest rise.
    std::vector<float> firstUp(64, 0.0f), all(64, 1.0f), saw(64);
    firstUp[0] = 1.0f;
    for (size_t k = 0; k < saw.size(); ++k)
        saw[k] = 1.0f / float(k + 1);
    for (const auto* amps : {&firstUp, &all, &saw})
    {
        bars.amps = *amps;
        const juce::Image drawn = paintToImage(bars);
        int covered = 0;
        // The area is one pixel larger than the caption on each side, since getRight and getBottom
        // already lie just outside it.
        for (int y = caption.getY() - 1; y <= caption.getBottom(); ++y)
            for (int x = caption.getX() - 1; x <= caption.getRight(); ++x)
                covered += drawn.getPixelAt(x, y) != silent.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(covered, 0) << "pixels of the caption under bars, first amplitude " << amps->front()
                              << ", last " << amps->back();
        // The bars still fill the view below the caption.
        EXPECT_TRUE(kitprobe::isCyanish(drawn.getPixelAt(8, caption.getBottom() + 6)));
    }
}

TEST_F(WavetableEditorTest, FailedImportKeepsTheTable)
{
    open(4, 2);
    const juce::File broken = folder.getChildFile("broken.wav");
    // The text starts like a WAV and the name fits, so the failure comes from reading the content;
    // notes.txt is refused as no audio file.
    ASSERT_TRUE(broken.replaceWithText("RIFF but nothing else"));
    juce::String error;
    EXPECT_FALSE(editor->importFile(broken, error));
    EXPECT_EQ(error, "Could not read broken.wav");
    const juce::File notes = folder.getChildFile("notes.txt");
    ASSERT_TRUE(notes.replaceWithText("text"));
    EXPECT_FALSE(editor->importFile(notes, error));
    EXPECT_EQ(error, "Not an audio file: notes.txt");
    EXPECT_EQ(editor->table.frames, tableOf(4).frames);
    EXPECT_EQ(editor->currentFrame, 2);
    EXPECT_EQ(processor->getUserTable(0).frames, tableOf(4).frames);
}

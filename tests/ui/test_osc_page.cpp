// The oscillator page: layout, the edit callbacks and the wavetable displays' file drops.
#include "KitProbes.h"
#include "PageFixture.h"

#include "ui/pages/OscPage.h"

namespace
{
// A mono 32-bit float WAV of `frames` single cycles of 2048 samples.
void writeWav(const juce::File& file, int frames)
{
    juce::AudioBuffer<float> buffer(1, frames * tx::kFrameSize);
    // One sine cycle spans kFrameSize samples, so the frames all hold the same wave;
    // writeWav(good, 4) makes 8192 samples.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, std::sin(2.0f * juce::MathConstants<float>::pi * float(i) / float(tx::kFrameSize)));
    juce::WavAudioFormat wav;
    // The writer takes over the released stream, and its destructor completes the WAV header, so
    // the file is ready to read only once this function has returned. The assertion below leaves
    // just this helper when no writer is made; the calling test runs on.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), 44100.0, 1, 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

class OscPageTest : public PageFixture<ui::OscPage>
{
protected:
    ui::WavetableDisplay& display(int o) { return *page->osc[size_t(o)].display; }
};
} // namespace

TEST_F(OscPageTest, LayoutInThePageSpace)
{
    EXPECT_EQ(page->osc[1].display->getBounds(), juce::Rectangle<int>(403, 36, 361, 92));
    EXPECT_EQ(page->osc[2].edit->getBounds(), juce::Rectangle<int>(786 + 218, 8, 46, 22));
    EXPECT_EQ(page->osc[0].warp2Amount->getBounds(), juce::Rectangle<int>(2 * 180 - 52, 252, 58, 60));
    EXPECT_EQ(page->filters[1].display->getBounds(), juce::Rectangle<int>(792 + 10, 364, 172, 146));
    EXPECT_EQ(page->routingCombo->getBounds(), juce::Rectangle<int>(792 + 112, 336, 92, 22));
    EXPECT_EQ(page->section(page->filters[0].section).bounds, juce::Rectangle<int>(408, 328, 376, 192));
    // Every knob of the page is in the main view's list: 12 per oscillator, 3 sub, 2 noise, 5 per filter.
    EXPECT_EQ(knobs.size(), size_t(3 * 12 + 3 + 2 + 2 * 5));
}

TEST_F(OscPageTest, EditButtonAndDoubleClickAskForTheEditor)
{
    // The button and the display are driven through their callbacks directly, without mouse
    // events. With onEditTable still empty, both paths must check it before calling.
    page->osc[1].edit->onClick();   // nothing set: nothing happens
    display(2).onDoubleClick();
    std::vector<int> asked;
    page->onEditTable = [&](int o) { asked.push_back(o); };
    page->osc[1].edit->onClick();
    display(2).onDoubleClick();
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

TEST_F(OscPageTest, DroppedFilesAreCheckedBeforeTheyAreRead)
{
    const juce::File good = folder.getChildFile("cycles.wav");
    writeWav(good, 4);
    const juce::File disguised = folder.getChildFile("cycles.txt");   // audio inside, but not said so
    ASSERT_TRUE(good.copyFileTo(disguised));
    const juce::File broken = folder.getChildFile("broken.wav");
    ASSERT_TRUE(broken.replaceWithText("not a wave"));

    auto& d = display(0);
    // The copy has the same bytes as cycles.wav, so the refusal can only come from the file's
    // name. One file with an audio name among several is enough for the drag to be of interest.
    EXPECT_FALSE(d.isInterestedInFileDrag({disguised.getFullPathName()}));
    EXPECT_TRUE(d.isInterestedInFileDrag({disguised.getFullPathName(), good.getFullPathName()}));

    // filesDropped is called without a drag before it, so it has to make the name check itself.
    // The empty table afterwards shows that nothing was stored.
    d.filesDropped({disguised.getFullPathName()}, 10, 10);
    EXPECT_TRUE(processor->getUserTable(0).frames.empty());
    EXPECT_EQ(d.status, "Not an audio file: cycles.txt");

    // broken.wav passes the check of the name and fails only when its content is read, hence the
    // other message.
    d.filesDropped({broken.getFullPathName()}, 10, 10);
    EXPECT_TRUE(processor->getUserTable(0).frames.empty());
    EXPECT_EQ(d.status, "Could not read broken.wav");

    // Several files: the first audio file is taken, and the display says so.
    d.filesDropped({disguised.getFullPathName(), good.getFullPathName(), broken.getFullPathName()}, 10, 10);
    EXPECT_EQ(processor->getUserTable(0).frames.size(), 4u);
    EXPECT_EQ(d.status, "Imported cycles.wav, the first audio file of 3");
    // The import also switches the oscillator's table choice to 5, where its user table is
    // selected.
    EXPECT_EQ(value("osc_a_table"), 5.0f);

    // A failed import keeps the table that is there.
    d.filesDropped({broken.getFullPathName()}, 10, 10);
    EXPECT_EQ(processor->getUserTable(0).frames.size(), 4u);
    EXPECT_EQ(d.status, "Could not read broken.wav");

    // A single file that imports needs no message, and it also clears the error left by the drop
    // before.
    d.filesDropped({good.getFullPathName()}, 10, 10);
    EXPECT_TRUE(d.status.isEmpty());
}

TEST_F(OscPageTest, OnlyAFailedDropIsToldInTheWarningColour)
{
    const juce::File good = folder.getChildFile("cycles.wav");
    writeWav(good, 4);
    const juce::File broken = folder.getChildFile("broken.wav");
    ASSERT_TRUE(broken.replaceWithText("not a wave"));
    auto& d = display(0);
    d.filesDropped({good.getFullPathName()}, 10, 10);
    ASSERT_TRUE(d.status.isEmpty());
    // The reference has the imported table and no status line. The next two drops leave the same
    // four sine frames in place, so whatever differs from it comes from the status text.
    const juce::Image plain = paintToImage(d);
    // The status line: the pixels it changes, and how many of them are magenta.
    const auto statusPixels = [&] {
        const juce::Image image = paintToImage(d);
        int changed = 0, magenta = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y) != plain.getPixelAt(x, y))
                {
                    ++changed;
                    // Magenta is counted among changed pixels only, so the same colour elsewhere
                    // in the display does not count.
                    magenta += kitprobe::isMagenta(image.getPixelAt(x, y)) ? 1 : 0;
                }
        return std::pair{changed, magenta};
    };
    d.filesDropped({good.getFullPathName(), broken.getFullPathName()}, 10, 10);
    ASSERT_EQ(d.status, "Imported cycles.wav, the first audio file of 2");
    const auto [noteChanged, noteMagenta] = statusPixels();
    // Without this check the zero magenta below would also hold if no text had been drawn at all.
    EXPECT_GT(noteChanged, 100);
    EXPECT_EQ(noteMagenta, 0) << "a successful drop is no warning";

    d.filesDropped({broken.getFullPathName()}, 10, 10);
    ASSERT_EQ(d.status, "Could not read broken.wav");
    const auto [errorChanged, errorMagenta] = statusPixels();
    EXPECT_GT(errorMagenta, 20);
}

TEST_F(OscPageTest, SwitchedOffOscillatorDrawsItsFramesFaintly)
{
    // Brightness as seen over black (the image's pixels are translucent).
    const auto seen = [](juce::Colour c) { return c.getBrightness() * c.getFloatAlpha(); };
    const auto brightest = [&](const juce::Image& image) {
        float best = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max(best, seen(image.getPixelAt(x, y)));
        return best;
    };
    auto& d = display(0);
    setValue("osc_a_on", 1.0f);
    const float lit = brightest(paintToImage(d));
    setValue("osc_a_on", 0.0f);
    const float faint = brightest(paintToImage(d));
    EXPECT_GT(lit, 0.9f);    // the glow's white core
    EXPECT_LT(faint, lit - 0.2f);
    const juce::Point<int> corner(6, 80);   // inside the display, away from frames and text
    // Taken with the oscillator still off, as is the picture after fileDragEnter, so the two
    // brightness values differ by the drag wash alone. The empty file list shows that the wash
    // does not depend on the files.
    const float plain = seen(paintToImage(d).getPixelAt(corner.x, corner.y));
    d.fileDragEnter({}, 0, 0);
    EXPECT_GT(seen(paintToImage(d).getPixelAt(corner.x, corner.y)), plain + 0.1f);   // the cyan wash
}

/*
 * Makes a user wavetable from an audio file: the opening seconds are mixed to mono, the raw bytes
 * are searched for a frame-size hint, and both go to the table builder. What the header claims is
 * checked against fixed limits and the file's size before memory is reserved for it.
 * importWavetable hands over the table as its last step, so a failed import leaves the
 * oscillator's present table in place.
 */
#include "processor/WavetableImport.h"

#include "engine/wavetables/ClmHint.h"
#include "engine/wavetables/UserTableImport.h"
#include "processor/TonnixProcessor.h"

#include <cmath>

namespace
{
constexpr int kReadChunk = 65536;   // sample frames per read

// Uncompressed formats cannot hold more frames than their bytes allow; a header that
// claims more (a truncated file, a forged chunk size) is read only as far as the file goes.
juce::int64 framesTheFileCanHold(const juce::AudioFormatReader& reader, const juce::File& file)
{
    const juce::String format = reader.getFormatName();
    const bool pcm = format.startsWithIgnoreCase("WAV") || format.startsWithIgnoreCase("AIFF");
    // For other formats the byte count says nothing certain about the length, so the header's
    // figure stands.
    if (!pcm || reader.bitsPerSample <= 0)
        return reader.lengthInSamples;
    // Bits are rounded up to whole bytes: 24-bit stereo takes 2 * 3 = 6 bytes, so a 600000-byte
    // file can hold 100000 frames. The file's header bytes are counted too, which makes this an
    // upper bound.
    const juce::int64 bytesPerFrame = juce::int64(reader.numChannels) * ((juce::int64(reader.bitsPerSample) + 7) / 8);
    return bytesPerFrame > 0 ? file.getSize() / bytesPerFrame : 0;
}
} // namespace

int readClmFrameSize(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return 0;
    const juce::int64 count = std::min<juce::int64>(in.getTotalLength(), juce::int64(tx::kClmScanBytes));
    if (count <= 0)
        return 0;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(count));
    // The read may deliver fewer bytes than asked for, so only those received are scanned. Every
    // failure gives 0, the same as a file without a hint.
    const int got = in.read(bytes.data(), int(count));
    return got > 0 ? tx::clmFrameSizeFromBytes(bytes.data(), size_t(got)) : 0;
}

bool readMonoAudio(const juce::File& file, std::vector<float>& mono, double& sampleRate, juce::String& error)
{
    mono.clear();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        error = "Could not read " + file.getFileName();
        return false;
    }

    const double rate = reader->sampleRate;
    const int channels = int(reader->numChannels);
    // The finite test is needed for NaN, which would pass both range comparisons.
    if (!std::isfinite(rate) || rate < kImportMinSampleRate || rate > kImportMaxSampleRate)
    {
        error = "Could not read " + file.getFileName() + ": its sample rate (" + juce::String(rate) + " Hz) is not valid";
        return false;
    }
    if (channels < 1 || channels > kImportMaxChannels)
    {
        error = "Could not read " + file.getFileName() + ": its channel count (" + juce::String(channels) + ") is not valid";
        return false;
    }
    if (reader->lengthInSamples < 0)
    {
        error = "Could not read " + file.getFileName() + ": its length is not valid";
        return false;
    }

    // At 44100 Hz this is 1323000 frames. The highest accepted rate gives 23040000, which bounds
    // the reserve below at about 92 MB.
    const juce::int64 limit = juce::int64(std::floor(rate * kImportSeconds));
    const juce::int64 n = std::max<juce::int64>(
        0, std::min({reader->lengthInSamples, limit, framesTheFileCanHold(*reader, file)}));
    sampleRate = rate;
    mono.reserve(size_t(n));

    // The extra sample keeps the buffer from being empty when n is 0.
    juce::AudioBuffer<float> chunk(channels, int(std::min<juce::int64>(n, kReadChunk)) + 1);
    for (juce::int64 pos = 0; pos < n;)
    {
        const int count = int(std::min<juce::int64>(n - pos, kReadChunk));
        // Stopping here still returns true, with a shorter result or an empty one.
        if (!reader->read(&chunk, 0, count, pos, true, true))
            break;   // keep what was read before the failure
        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = chunk.getSample(ch, i);
                // Dividing before adding gives the average, so 0.8 and 0.4 become 0.6 and
                // full-scale channels cannot add up past full scale. A sample that is not finite
                // counts as silence, so it cannot spoil the table.
                sum += std::isfinite(x) ? x / float(channels) : 0.0f;
            }
            mono.push_back(sum);
        }
        pos += count;
    }
    return true;
}

bool TonnixProcessor::importWavetable(int oscillator, const juce::File& file, juce::String& error)
{
    if (oscillator < 0 || oscillator >= tx::kNumOscillators)
    {
        error = "Could not read " + file.getFileName();
        return false;
    }
    std::vector<float> mono;
    double rate = 0.0;
    if (!readMonoAudio(file, mono, rate, error))
        return false;
    const int hint = readClmFrameSize(file);
    tx::UserTable table =
        tx::userTableFromAudio(file.getFileNameWithoutExtension().toStdString(), mono, rate, hint);
    // A file without samples ends up here too, since readMonoAudio accepts it.
    if (table.frames.empty())
    {
        error = file.getFileName() + " is too short to make a wavetable";
        return false;
    }
    setUserTable(oscillator, std::move(table));
    return true;
}

// Renders a short phrase of the default sound through the engine into a WAV file, so a
// machine without a display or an audio device can still hear what Morvane makes.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

// Start and length are in seconds, note is a MIDI note number.
struct PhraseNote
{
    double start, length;
    int note;
};

// A C minor chord, then a short rising line.
constexpr PhraseNote kPhrase[] = {
    { 0.0, 1.5, 48 }, { 0.0, 1.5, 55 }, { 0.0, 1.5, 63 },
    { 2.0, 0.3, 60 }, { 2.4, 0.3, 63 }, { 2.8, 0.3, 67 }, { 3.2, 0.8, 72 },
};

// Shifting writes the lowest byte first whatever the host's byte order: 0x1234 in two bytes goes
// out as 34 12.
void writeLe(std::FILE* f, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(int((value >> (8 * i)) & 0xff), f);
}

bool writeWav(const char* path, const std::vector<float>& left, const std::vector<float>& right)
{
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    const auto frames = std::uint32_t(left.size());
    // Two channels of two bytes each: 240000 frames take 960000 bytes.
    const std::uint32_t dataBytes = frames * 2 * 2;
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36.
    writeLe(f, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    writeLe(f, 16, 4);
    writeLe(f, 1, 2); // PCM
    writeLe(f, 2, 2);
    writeLe(f, std::uint32_t(kSampleRate), 4);
    writeLe(f, std::uint32_t(kSampleRate) * 4, 4);
    writeLe(f, 4, 2);
    writeLe(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    writeLe(f, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (float s : { left[i], right[i] })
        {
            // Limited before the conversion, since a sample above 1.0 would not fit 16 bits.
            const float clipped = std::fmax(-1.0f, std::fmin(1.0f, s));
            // The casts keep the two's complement bits: -1.0 becomes -32767 and is written as
            // 0x8001.
            writeLe(f, std::uint32_t(std::uint16_t(std::int16_t(std::lrint(clipped * 32767.0f)))), 2);
        }
    // Buffered data may only reach the disk on closing, so a failure there counts as a failed
    // write.
    return std::fclose(f) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "morvane-demo.wav";
    auto engine = std::make_unique<tx::Engine>();
    engine->prepareEngine(kSampleRate);

    const int total = int(5.0 * kSampleRate);
    std::vector<float> left(static_cast<std::size_t>(total)), right(static_cast<std::size_t>(total));
    // Render between note events so every note starts on its own sample.
    int pos = 0;
    while (pos < total)
    {
        // Takes a full block unless a note event falls inside it. The block starting at 95552
        // would end at 96064, but the note at 2.0 s cuts it to 448 samples, ending at 96000.
        int next = std::min(total, pos + kBlock);
        for (const auto& note : kPhrase)
            for (int t : { int(note.start * kSampleRate), int((note.start + note.length) * kSampleRate) })
                if (t > pos && t < next)
                    next = t;
        // Events are sent before their sample is rendered. Both loops compute the time with the
        // same expression, so a block cut at an event matches it exactly here.
        for (const auto& note : kPhrase)
        {
            if (int(note.start * kSampleRate) == pos)
                engine->noteOn(note.note, 0.6f);
            if (int((note.start + note.length) * kSampleRate) == pos)
                engine->noteOff(note.note);
        }
        engine->renderEngine(left.data() + pos, right.data() + pos, next - pos);
        pos = next;
    }

    float peak = 0.0f;
    // Measured before writeWav clips, so the reported peak can be above 0 dBFS. The floor of 1e-9
    // reports silence as -180 instead of minus infinity.
    for (int i = 0; i < total; ++i)
        peak = std::fmax(peak, std::fmax(std::fabs(left[std::size_t(i)]), std::fabs(right[std::size_t(i)])));
    if (!writeWav(path, left, right))
    {
        std::fprintf(stderr, "Could not write %s\n", path);
        return 1;
    }
    std::printf("Rendered %.1f s to %s (peak %.1f dBFS)\n", total / kSampleRate, path,
                20.0 * std::log10(std::fmax(peak, 1e-9f)));
    return 0;
}

// Writes the factory presets: for every genre a fixed mix of categories, each preset
// invented by the generator from a fixed seed and levelled exactly as Generate levels a
// sound. Usage: morvane_factory <output folder>   (normally resources/presets)

#include "engine/Engine.h"
#include "processor/Audition.h"
#include "generator/Generator.h"
#include "params/ParamTable.h"
#include "processor/GenerateAndLevel.h"
#include "tools/factory/FactoryDocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// One column of the mix. Its position in categoryCounts is the column index in both matrices and
// also enters seedFor, so moving an entry gives its presets other seeds.
struct CategoryCount
{
    const char* name;
    int count;
};

// The shape of the factory set.
constexpr std::array<CategoryCount, 10> categoryCounts{{{"Bass", 410}, {"Lead", 185}, {"Stab", 137}, {"Pad", 111},
                                                        {"FX", 97}, {"Pluck", 91}, {"Arp", 67}, {"Bell", 55},
                                                        {"Keys", 40}, {"Chord", 23}}};
// Must equal the sum of the counts above. The row targets come from this number and the column
// targets from the table, and roundTotals needs both to add up to the same total.
constexpr int kTotalPresets = 1216;
// The parameter limits hold for the first 300 attempts at a slot; the last-resort attempts ignore
// them.
constexpr int kMinParams = 41;
constexpr int kMaxParams = 109;
constexpr int kMaxSameIdentifier = 3;        // a name shared by at most three genres
// Counts uses of an identifier after its first, so one found in three genres takes two from the
// budget.
constexpr int kRepeatedIdentifierBudget = 83;
constexpr float kMinLoudnessDb = -40.0f;     // quieter than this after levelling is not a usable preset
constexpr float kMaxPeakAfterDb = -0.5f;    // as played, whatever the tempo and event timing

using Matrix = std::vector<std::array<double, categoryCounts.size()>>;
using IntMatrix = std::vector<std::array<int, categoryCounts.size()>>;

// Returns -1 for a name outside the table; recipePrior leaves such a draw out.
int categoryIndex(const std::string& category)
{
    for (size_t c = 0; c < categoryCounts.size(); ++c)
        if (category == categoryCounts[c].name)
            return int(c);
    return -1;
}

// How often each genre's own recipe yields each category: the prior of the mix.
Matrix recipePrior(const std::vector<std::string>& genres)
{
    Matrix prior(genres.size());
    for (size_t g = 0; g < genres.size(); ++g)
    {
        auto& row = prior[g];
        row.fill(0.0);
        constexpr int draws = 200;
        for (int s = 0; s < draws; ++s)
        {
            // "Any" leaves the category to the genre's recipe. The seeds are fixed and the same
            // for each genre, so the prior does not change between runs. A category drawn 50 times
            // in 200 ends at 0.25 + 0.01 = 0.26.
            const int c = categoryIndex(generatePresetRecord(genres[g], "Any", 0x5EED0000u + std::uint32_t(s)).category);
            if (c >= 0)
                row[size_t(c)] += 1.0 / draws;
        }
        // A little of every category, so the totals can always be met.
        for (auto& p : row)
            p += 0.01;
    }
    return prior;
}

// Every genre gets 15 or 16 presets, the extra ones spread evenly.
std::vector<int> genreTotals(size_t genres)
{
    // Needs at least one genre, for the division and for totals[0].
    std::vector<int> totals(genres, kTotalPresets / int(genres));
    const int extra = kTotalPresets - totals[0] * int(genres);
    // With 80 genres the base is 15 and 16 presets remain; e * 80 / 16 then picks genres 0, 5, 10
    // and so on up to 75. The remainder is smaller than the number of genres, so no genre is
    // picked twice. With no remainder the loop, and its division, never runs.
    for (int e = 0; e < extra; ++e)
        ++totals[size_t(e) * genres / size_t(extra)];
    return totals;
}

// Scales the prior until its rows and columns add up to the wanted totals.
Matrix fitTotals(Matrix m, const std::vector<int>& rowTotals)
{
    // Alternates row and column scaling, each of which slightly upsets the other, until both
    // settle. A row summing to 1.1 with a target of 16 takes a cell of 0.26 to about 3.78 in the
    // first step. The sums are above zero because recipePrior adds 0.01 to each cell.
    for (int iteration = 0; iteration < 500; ++iteration)
    {
        for (size_t g = 0; g < m.size(); ++g)
        {
            double sum = 0.0;
            for (const double v : m[g])
                sum += v;
            for (auto& v : m[g])
                v *= rowTotals[g] / sum;
        }
        for (size_t c = 0; c < categoryCounts.size(); ++c)
        {
            double sum = 0.0;
            for (const auto& row : m)
                sum += row[c];
            for (auto& row : m)
                row[c] *= categoryCounts[c].count / sum;
        }
    }
    return m;
}

// Rounds the fitted matrix to whole counts with exact row and column totals: start from
// the floors, then route the missing units through cells with a fraction (a max flow;
// integral because the fractional matrix already meets the totals).
IntMatrix roundTotals(const Matrix& m, const std::vector<int>& rowTotals)
{
    const size_t rows = m.size(), cols = categoryCounts.size();
    IntMatrix counts(rows);
    // Units each row and column still lacks after the floors are taken; the search below brings
    // the row needs down to zero.
    std::vector<int> rowNeed(rows), colNeed(cols);
    for (size_t c = 0; c < cols; ++c)
        colNeed[c] = categoryCounts[c].count;
    for (size_t g = 0; g < rows; ++g)
    {
        rowNeed[g] = rowTotals[g];
        for (size_t c = 0; c < cols; ++c)
        {
            // The small margin keeps a cell such as 2.9999999999, meant as 3, from being floored
            // to 2.
            counts[g][c] = int(std::floor(m[g][c] + 1e-9));
            rowNeed[g] -= counts[g][c];
            colNeed[c] -= counts[g][c];
        }
    }

    // Together these two hold a cell between its floor and its ceiling: 3.78 may go from 3 to 4
    // and back to 3, but never to 5 or 2. A cell that is already whole stays fixed.
    auto canRaise = [&](size_t g, size_t c) { return m[g][c] - counts[g][c] > 1e-9 && counts[g][c] < int(std::ceil(m[g][c] - 1e-9)); };
    auto canLower = [&](size_t g, size_t c) { return counts[g][c] > int(std::floor(m[g][c] + 1e-9)); };

    // Each pass of the while loop places exactly one unit for the starting row.
    for (size_t start = 0; start < rows; ++start)
        while (rowNeed[start] > 0)
        {
            // Breadth-first search over rows and columns for an augmenting path.
            std::vector<int> rowFrom(rows, -2), colFrom(cols, -2);
            std::vector<size_t> queue{start};
            // In rowFrom and colFrom -2 means not reached and -1 marks the starting row; other
            // values name the column or row the search came from.
            rowFrom[start] = -1;
            int endCol = -1;
            for (size_t q = 0; q < queue.size() && endCol < 0; ++q)
            {
                const size_t g = queue[q];
                for (size_t c = 0; c < cols && endCol < 0; ++c)
                {
                    if (colFrom[c] != -2 || !canRaise(g, c))
                        continue;
                    colFrom[c] = int(g);
                    // A column that still lacks units ends the path. A full one can only take the
                    // unit if some other row gives one up there.
                    if (colNeed[c] > 0)
                        endCol = int(c);
                    else
                        for (size_t h = 0; h < rows; ++h)
                            if (rowFrom[h] == -2 && canLower(h, c))
                            {
                                // Row h would lose a unit in column c, so it joins the queue to
                                // find another column where it can win it back.
                                rowFrom[h] = int(c);
                                queue.push_back(h);
                            }
                }
            }
            if (endCol < 0)
            {
                std::fprintf(stderr, "cannot meet the category totals\n");
                std::exit(1);
            }
            // Walks the path backwards, raising and lowering in turn. If row 0 raises full column
            // 2, row 5 may lower column 2 and raise column 4: row 5 and column 2 keep their
            // totals.
            for (int c = endCol;;)
            {
                const size_t g = size_t(colFrom[size_t(c)]);
                ++counts[g][size_t(c)];
                if (rowFrom[g] == -1)
                    break;
                c = rowFrom[g];
                --counts[g][size_t(c)];
            }
            // Only the two ends of the path change their sums, so only their needs go down.
            --rowNeed[start];
            --colNeed[size_t(endCol)];
        }
    return counts;
}

// The name becomes a file name as it stands, so only letters, digits, inner blanks, hyphens and
// apostrophes are let through.
bool plainName(const std::string& name)
{
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '\'')
            return false;
    return true;
}

// The seed depends only on the cell, the slot and the attempt, so a rerun tries the same
// candidates in the same order. Sums past 32 bits wrap. Genre 0, category 1, slot 0, attempt 2
// gives 31249 + 7919 + 2 * 15485863 = 31010894.
std::uint32_t seedFor(size_t genre, size_t category, int slot, int attempt)
{
    return 0x7A11u + std::uint32_t(genre) * 1000003u + std::uint32_t(category) * 7919u + std::uint32_t(slot) * 104729u
           + std::uint32_t(attempt) * 15485863u;
}

// One accepted preset, kept in memory until the whole set is complete. The identifier is the one
// without a repeat suffix, and paramCount includes the master.
struct Made
{
    std::string folder, file, identifier, text;
    tx::GeneratedPreset record;
    tx::LevelResult level;
    int paramCount = 0;
};

// Tracks identifiers over all genres. acceptName only reads this state; main updates it once a
// candidate has passed the later checks too, so rejected candidates use up nothing.
struct Chooser
{
    std::map<std::string, int> identifierUses;
    int repeatedIdentifiers = 0;

    // A candidate is taken only when it is a good factory preset; repeats of a name in
    // other genres are let through sparingly.
    bool acceptName(const std::string& identifier, const std::set<std::string>& namesInGenre, const std::string& name,
                    bool lastResort) const
    {
        // The name is also the file name inside the genre's folder, so a second one would
        // overwrite the first. Not even a last resort lifts this rule.
        if (namesInGenre.count(name) != 0)
            return false;
        const auto found = identifierUses.find(identifier);
        const int uses = found == identifierUses.end() ? 0 : found->second;
        if (uses == 0)
            return true;
        // This cap holds in a last resort as well; only the budget below is waived.
        if (uses >= kMaxSameIdentifier)
            return false;
        return lastResort || repeatedIdentifiers < kRepeatedIdentifierBudget;
    }
};

// After the master change the sound must be clearly audible and keep its peak below full scale
// (the master range may have stopped the correction short).
bool goodLevel(const tx::LevelResult& level, float previousMaster)
{
    if (level.silent)
        return false;
    // Both masters are in decibels, so their difference is the gain still to be added to the
    // measured figures. Moving from -6 to -2 adds 4: a loudness of -20 becomes -16, and a peak of
    // 0.5, about -6 dB, becomes about -2 dB, which passes.
    const float gain = level.master - previousMaster;
    const float peakAfterDb = 20.0f * std::log10(level.peak) + gain;
    return level.loudnessDb + gain > kMinLoudnessDb && peakAfterDb < kMaxPeakAfterDb;
}

// The levelled sound as the instrument plays its audition: the processor's default tempo,
// MIDI velocity 108, every event at its exact sample in 512-sample blocks. Returns the peak.
float playedPeak(std::vector<std::pair<int, float>> values, float master, const std::string& category)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // Appended last to this function's own copy, so it is set after any earlier master in the list
    // and the caller's values stay as they were.
    values.emplace_back(tx::kGlobalBase, master);
    auto engine = std::make_unique<tx::Engine>();
    for (const auto& [index, value] : values)
        engine->setParam(index, value);
    engine->bpm = 120.0f;
    engine->prepareEngine(rate);

    struct Event
    {
        int time, note;
        bool on;
    };
    std::vector<Event> events;
    for (const auto& n : previewPhrase(category))
    {
        events.push_back({int(rate * n.start), n.note, true});
        events.push_back({int((n.start + n.length) * rate), n.note, false});
    }
    // At the same sample note-offs go before note-ons; otherwise a note repeated without a gap
    // would be switched off as soon as it started. The stable sort keeps phrase order for the
    // rest.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.time != b.time ? a.time < b.time : (!a.on && b.on);
    });

    const int length = tx::levelRenderLength(previewPhrase(category));
    std::vector<float> left(block), right(block);
    float peak = 0.0f;
    size_t next = 0;
    // Renders whole blocks, so the last one may run past length.
    for (int b = 0; b < length; b += block)
    {
        int done = 0;
        while (done < block)
        {
            int until = block;
            // Renders up to the next event or the block's end. An event at sample 700 falls in the
            // block starting at 512: 188 samples are rendered, the event is sent, then the other
            // 324 follow.
            if (next < events.size() && events[next].time < b + block)
                until = std::max(events[next].time - b, done);
            if (until > done)
            {
                engine->renderEngine(left.data() + done, right.data() + done, until - done);
                done = until;
            }
            // Sends every event due at this position. One that falls exactly on the block's end
            // waits for the start of the next block, because done has reached block by then.
            while (next < events.size() && events[next].time - b <= done && done < block)
            {
                if (events[next].on)
                    engine->noteOn(events[next].note, 108.0f / 127.0f);
                else
                    engine->noteOff(events[next].note);
                ++next;
            }
        }
        for (int i = 0; i < block; ++i)
            peak = std::max(peak, std::max(std::abs(left[size_t(i)]), std::abs(right[size_t(i)])));
    }
    return peak;
}

// Gives goodLevel the master from before levelling: the last entry in the list, or the table's
// default where the list has none.
float masterOf(const std::vector<std::pair<int, float>>& values)
{
    float master = paramSpecs()[tx::kGlobalBase].defaultValue;
    for (const auto& [index, value] : values)
        if (index == tx::kGlobalBase)
            master = value;
    return master;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const fs::path outDir = argv[1];
    const auto& genres = genreNames();

    const auto totals = genreTotals(genres.size());
    const auto counts = roundTotals(fitTotals(recipePrior(genres), totals), totals);

    Chooser chooser;
    std::vector<Made> made;
    made.reserve(kTotalPresets);
    int rejectedParams = 0, rejectedLevel = 0, rejectedPlayed = 0;

    for (size_t g = 0; g < genres.size(); ++g)
    {
        // Starts empty for each genre: names must be unique inside a genre, while the chooser
        // watches repeats across genres.
        std::set<std::string> namesInGenre;
        for (size_t c = 0; c < categoryCounts.size(); ++c)
            for (int slot = 0; slot < counts[g][c]; ++slot)
            {
                bool done = false;
                // Each attempt has its own seed. After 300 failures the repeat budget and the
                // parameter limits are dropped for the last 100; the category, name, level and
                // peak checks stay.
                for (int attempt = 0; attempt < 400 && !done; ++attempt)
                {
                    const bool lastResort = attempt >= 300;
                    Made m;
                    m.record = generatePresetRecord(genres[g], categoryCounts[c].name, seedFor(g, c, slot, attempt));
                    if (m.record.category != categoryCounts[c].name || !plainName(m.record.name))
                        continue;
                    m.identifier = factory::resourceIdentifier(m.record.name);
                    if (!chooser.acceptName(m.identifier, namesInGenre, m.record.name, lastResort))
                        continue;

                    // Levelling and playback both use the stored form, so they measure the rounded
                    // values that end up in the file.
                    const auto values = factory::storedValues(m.record);
                    // The document always writes a master, so it is counted even when the list
                    // lacks one: 40 values without it count as 41.
                    m.paramCount = int(values.size()) + (std::any_of(values.begin(), values.end(), [](const auto& v) {
                                                             return v.first == tx::kGlobalBase;
                                                         }) ? 0 : 1);
                    if (!lastResort && (m.paramCount < kMinParams || m.paramCount > kMaxParams))
                    {
                        ++rejectedParams;
                        continue;
                    }

                    m.level = tx::levelSoundValues(values, m.record.category);
                    if (!goodLevel(m.level, masterOf(values)))
                    {
                        ++rejectedLevel;
                        continue;
                    }

                    // goodLevel only works the new peak out from the levelling figures; this
                    // renders the sound again with the new master. It comes last because it is
                    // reached only by candidates that passed the cheaper name and count checks.
                    if (20.0f * std::log10(playedPeak(values, m.level.master, m.record.category)) > kMaxPeakAfterDb)
                    {
                        ++rejectedPlayed;
                        continue;
                    }

                    m.text = factory::factoryDocument(m.record, values, m.level.master);
                    m.folder = factory::genreFolderName(m.record.genre);
                    m.file = m.record.name + ".txpreset";
                    namesInGenre.insert(m.record.name);
                    // The post-increment yields the uses before this one, so a first use does not
                    // count as a repeat.
                    if (chooser.identifierUses[m.identifier]++ > 0)
                        ++chooser.repeatedIdentifiers;
                    made.push_back(std::move(m));
                    done = true;
                }
                // One slot that cannot be filled ends the run. Nothing has been deleted or written
                // yet, so the output folder is unchanged.
                if (!done)
                {
                    std::fprintf(stderr, "no usable %s preset for %s\n", categoryCounts[c].name, genres[g].c_str());
                    return 1;
                }
            }
        std::printf("%-20s %zu presets\n", genres[g].c_str(), namesInGenre.size());
        std::fflush(stdout);
    }

    // The resources are embedded in the byte order of their paths; repeated identifiers
    // take the suffixes 2 and 3 in that order, and every final identifier must hash uniquely.
    std::sort(made.begin(), made.end(),
              [](const Made& a, const Made& b) { return a.folder + "/" + a.file < b.folder + "/" + b.file; });
    std::map<std::string, int> seen;
    std::map<std::uint32_t, std::string> hashes;
    for (auto& m : made)
    {
        // The third preset with the identifier Deep_Bass_txpreset is checked as
        // Deep_Bass_txpreset3. The suffixed form serves only this check and is neither kept in the
        // preset nor written to its file.
        const int n = ++seen[m.identifier];
        const std::string id = n == 1 ? m.identifier : m.identifier + std::to_string(n);
        // On a clash emplace leaves the earlier entry in place, so the message can name both
        // identifiers.
        const auto [at, fresh] = hashes.emplace(factory::resourceHash(id), id);
        if (!fresh)
        {
            std::fprintf(stderr, "identifiers %s and %s share a hash\n", id.c_str(), at->second.c_str());
            return 1;
        }
    }

    std::error_code error;
    // Old presets are removed only after the new set is complete and its hashes are unique.
    // Clearing them keeps presets that are no longer made from staying behind; files with other
    // extensions are left alone.
    if (fs::exists(outDir))
        for (const auto& entry : fs::recursive_directory_iterator(outDir))
            if (entry.is_regular_file() && entry.path().extension() == ".txpreset")
                fs::remove(entry.path(), error);
    for (const auto& m : made)
    {
        const fs::path folder = outDir / m.folder;
        fs::create_directories(folder, error);
        // Binary mode keeps the CR LF line ends of the text exactly as built on every platform.
        std::ofstream out(folder / m.file, std::ios::binary);
        out << m.text;
        // A folder that could not be created also shows up here, since the file in it then fails
        // to open.
        if (!out.good())
        {
            std::fprintf(stderr, "could not write %s\n", (folder / m.file).string().c_str());
            return 1;
        }
    }

    // The starting values lie outside the expected ranges, so the first preset replaces them.
    int minParams = 1000, maxParams = 0;
    float minMaster = 100.0f, maxMaster = -100.0f;
    for (const auto& m : made)
    {
        minParams = std::min(minParams, m.paramCount);
        maxParams = std::max(maxParams, m.paramCount);
        minMaster = std::min(minMaster, m.level.master);
        maxMaster = std::max(maxMaster, m.level.master);
    }
    std::printf("%zu presets, %d repeated identifiers, params %d..%d, master %.2f..%.2f dB\n", made.size(),
                chooser.repeatedIdentifiers, minParams, maxParams, minMaster, maxMaster);
    std::printf("rejected: %d for their parameter count, %d for their level, %d for their played peak\n",
                rejectedParams, rejectedLevel, rejectedPlayed);
    return 0;
}

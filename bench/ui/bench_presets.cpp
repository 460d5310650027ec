// The preset browser over a large library: the factory presets plus 5000 user presets.
// One search keystroke refilters the whole list; opening rebuilds the filters and the list.
#include "BenchProcessor.h"

#include "ui/pages/PresetBrowser.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kUserPresets = 5000;

void writeUserPresets(const juce::File& folder)
{
    const juce::StringArray genres{"Techno", "House", "Ambient", "Trance", "Dubstep", "Garage", "Electro", "Disco"};
    const juce::StringArray categories{"Bass", "Lead", "Pad", "Pluck", "Keys", "Chord", "Stab", "Arp", "Bell", "FX"};
    for (int i = 0; i < kUserPresets; ++i)
    {
        const auto genre = genres[i % genres.size()];
        const auto category = categories[(i / 7) % categories.size()];
        const auto name = "User Sound " + juce::String(i);
        const auto file = folder.getChildFile(genre).getChildFile(name + ".txpreset");
        file.getParentDirectory().createDirectory();
        file.replaceWithText(R"({"format": "tonnix-preset", "name": ")" + name + R"(", "genre": ")" + genre
                             + R"(", "category": ")" + category + R"("})");
    }
}

// One processor and browser for every benchmark: writing 5000 files is the slow part.
struct LargeLibrary : BenchProcessor
{
    LargeLibrary() : BenchProcessor(writeUserPresets)
    {
        // Some marks, so "Top Rated" has something to order.
        auto& library = processor->presetLibrary;
        for (size_t i = 0; i < library.presets.size(); i += 13)
            library.ratings.set(juce::Identifier(PresetLibrary::keyFor(library.presets[i])), int(1 + i % 5));
        browser = std::make_unique<ui::PresetBrowser>(*processor);
        browser->setSize(1168, 624);
    }

    std::unique_ptr<ui::PresetBrowser> browser;
};

LargeLibrary& library()
{
    static LargeLibrary instance;
    return instance;
}

// Typing the last letter of a word, alternately added and deleted.
void searchKeystroke(benchmark::State& state, const char* shorter, const char* longer, bool topRated)
{
    auto& browser = *library().browser;
    browser.topRatedButton.setToggleState(topRated, juce::dontSendNotification);
    bool add = true;
    for (auto _ : state)
    {
        browser.searchBox.setText(add ? longer : shorter, false);
        browser.applyFilter();
        add = !add;
        benchmark::DoNotOptimize(browser.shown.data());
    }
    state.counters["listed"] = double(browser.shown.size());
    state.counters["entries"] = double(library().processor->presetLibrary.presets.size());
    browser.searchBox.clear();
    browser.topRatedButton.setToggleState(false, juce::dontSendNotification);
}

void BM_SearchKeystroke(benchmark::State& state) { searchKeystroke(state, "bas", "bass", false); }
void BM_SearchKeystrokeFirstLetter(benchmark::State& state) { searchKeystroke(state, "", "s", false); }
void BM_SearchKeystrokeTopRated(benchmark::State& state) { searchKeystroke(state, "", "s", true); }

void BM_OpenBrowser(benchmark::State& state)
{
    auto& browser = *library().browser;
    for (auto _ : state)
    {
        browser.rebuildFilters();
        browser.applyFilter();
        benchmark::DoNotOptimize(browser.shown.data());
    }
    state.counters["listed"] = double(browser.shown.size());
}

// The first open after a save: the browser also takes the new list.
void BM_OpenBrowserAfterRescan(benchmark::State& state)
{
    auto& fixture = library();
    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.processor->presetLibrary.publishSnapshot();
        state.ResumeTiming();
        fixture.browser->rebuildFilters();
        fixture.browser->applyFilter();
    }
}
} // namespace

BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeFirstLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeTopRated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBrowser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBrowserAfterRescan)->Unit(benchmark::kMillisecond);


#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// One loadable preset: an embedded factory document or a user file below the presets folder.
struct PresetEntry
{
    juce::String name;       // "Untitled" when the document has none
    juce::String genre;      // "User" when the document has none
    juce::String category;   // "Other" when the document has none
    juce::String author;
    bool isFactory = false;
    juce::String json;       // the whole document text, as read
    juce::String file;       // full path of the preset file; empty for factory entries
};

// The sorted list of factory and user presets, with the user's favourites and ratings
// kept in "library.json" beside the user presets. Message thread only (the first rescan
// and library load may run on whichever thread builds the processor). Takes no lock;
// readers that must never see a rescan half done use snapshot().
class PresetLibrary
{
public:
    // Presets live in "Presets" inside "Morvane" in the user's music folder.
    PresetLibrary();
    // Presets live in the given folder instead (tests, tools): nothing outside it is touched.
    explicit PresetLibrary(const juce::File& presetsFolderToUse);

    // Factory entries, then every "*.txpreset" below the presets folder, sorted.
    void rescan();

    // The entries as the last rescan left them, never changed afterwards: its positions are
    // library indices until the next rescan, which publishes a new list. Any thread.
    using Snapshot = std::shared_ptr<const std::vector<PresetEntry>>;
    Snapshot snapshot() const;
    // Publishes `presets` as it stands now; rescan does this itself, code that edits the
    // list directly (tests, tools) calls it afterwards.
    void publishSnapshot();

    // True when the text is a "tonnix-preset" document; fills name, genre, category,
    // author and json (isFactory and file are left alone).
    static bool parsePreset(const juce::String& text, PresetEntry& entry);

    // Writes the document (whose genre and name these are) into the genre's folder, then
    // rescans. The file that already holds this genre and name is replaced; a file holding
    // anything else is never touched: when two names make the same file name, the later
    // one gets a numbered file name of its own. Returns the written file's full path, or
    // the empty text on failure.
    juce::String saveUserPreset(const juce::String& text, const juce::String& genre,
                                const juce::String& name);

    // Index of the first entry whose genre and name equal these exactly, or -1.
    int indexOf(const juce::String& genre, const juce::String& name) const;
    // Index of the entry read from this file (a full path), or -1.
    int indexOfFile(const juce::String& path) const;

    // Genre + "/" + name; compared case-sensitively everywhere.
    static juce::String keyFor(const PresetEntry& entry);

    bool isFavourite(const PresetEntry& entry) const;
    int getRating(const PresetEntry& entry) const;   // 0 when none is stored
    // Both write "library.json" at once and return whether that write succeeded.
    bool setFavourite(const PresetEntry& entry, bool favourite);
    bool setRating(const PresetEntry& entry, int rating);

    // "library.json" into favourites and ratings; missing or broken gives empty lists.
    void loadLibrary();
    // favourites and ratings into "library.json"; false when the file could not be
    // written (the old file then stays as it was).
    bool saveLibrary();

    juce::File getPresetsFolder() const;
    juce::File getLibraryFile() const;

    // Distinct categories in natural order; distinct genres in order of first appearance.
    juce::StringArray getCategories() const;
    juce::StringArray getGenres() const;

    // The process-wide list of embedded factory presets, built on first use.
    static const std::vector<PresetEntry>& getFactoryPresets();

    // File name (without extension) used for a preset name or a genre folder: the
    // framework's legal-file-name rule, then no leading dots or spaces, no trailing dots
    // or spaces, no reserved device name, at most 180 bytes of UTF-8, never empty (the
    // fallback is used instead).
    static juce::String safeFileName(const juce::String& text, const juce::String& fallback);

    // Replaces the file with the text (CR LF line ends, UTF-8 without BOM) through a
    // hidden temporary file beside it; false when any step fails (the target is then
    // left as it was).
    static bool writeFileAtomically(const juce::File& target, const juce::String& text);

    std::vector<PresetEntry> presets;
    juce::StringArray favourites;
    juce::NamedValueSet ratings;

private:
    // The file in the genre's folder that holds, or is free to hold, this genre and name.
    juce::File fileForPreset(const juce::File& directory, const juce::String& genre, const juce::String& name) const;

    juce::File presetsFolder;
    Snapshot published = std::make_shared<const std::vector<PresetEntry>>();
};

// The library's order: genre, then category, then name, each by the framework's natural,
// case-insensitive comparison.
bool comparePresets(const PresetEntry& a, const PresetEntry& b);

#include "processor/presets/PresetLibrary.h"

#include "processor/presets/JsonGuard.h"

#include <FactoryPresets.h>

#include <algorithm>
#include <cmath>

namespace
{
const juce::String presetExtension = ".txpreset";

juce::File defaultPresetsFolder()
{
    // A platform without a music folder would otherwise give a folder relative to nowhere.
    auto base = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    if (base.getFullPathName().isEmpty())
        base = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    return base.getChildFile("Morvane").getChildFile("Presets");
}

// The fallback stands in only for a missing key or a document that is no object. A key present
// with an empty text gives that empty text.
juce::String textMember(const juce::var& document, const char* key, const char* fallback)
{
    const juce::Identifier id(key);
    if (auto* object = document.getDynamicObject(); object != nullptr && object->hasProperty(id))
        return object->getProperty(id).toString();
    return fallback;
}

// Windows refuses these as file names whatever follows the first dot.
bool isReservedDeviceName(const juce::String& fileName)
{
    // Cutting at the first dot and trimming makes "nul .txt" match as NUL; upper case makes the
    // check ignore case.
    const auto stem = fileName.upToFirstOccurrenceOf(".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray reserved{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    if (reserved.contains(stem))
        return true;
    // COM and LPT need exactly one digit after them: "com7" is refused, "COM10" has five
    // characters and passes.
    return stem.length() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT"))
           && juce::CharacterFunctions::isDigit(stem.getLastCharacter());
}

// The child of that exact name: getChildFile reads a name beginning with "~" as a path in
// someone's home folder, so "~Wobble" would otherwise never be saved.
juce::File childNamed(const juce::File& folder, const juce::String& fileName)
{
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

// A user file found by the scan; the hidden temporary file of an interrupted write is not one.
bool isListablePresetFile(const juce::File& file)
{
    return !file.getFileName().startsWithChar('.') && !file.isHidden();
}

// File systems limit a name's bytes (255 on most), and the framework's rule counts characters:
// 85 characters of a CJK name already pass that. The cap leaves room for a number, the
// extension and the hidden temporary file written beside the preset.
constexpr size_t kMaxFileNameBytes = 180;

juce::String withinFileNameBytes(const juce::String& name)
{
    const auto start = name.getCharPointer();
    auto end = start;
    for (size_t bytes = 0; !end.isEmpty(); ++end)
    {
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor(*end);
        if (bytes > kMaxFileNameBytes)
            break;
    }
    return juce::String(start, end);
}

// Two names can make the same legal file name ("Bass: One", "Bass One"), and so can two
// genres; the later one is numbered. A save gives up after far more than anyone makes.
constexpr int kMaxNumberedFiles = 1000;

bool holdsPreset(const juce::File& file, const juce::String& genre, const juce::String& name)
{
    juce::String text;
    PresetEntry entry;
    return tx::readDocumentFile(file, text) && PresetLibrary::parsePreset(text, entry) && entry.genre == genre
           && entry.name == name;
}
} // namespace

bool comparePresets(const PresetEntry& a, const PresetEntry& b)
{
    if (const int g = a.genre.compareNatural(b.genre, false); g != 0)
        return g < 0;
    if (const int c = a.category.compareNatural(b.category, false); c != 0)
        return c < 0;
    return a.name.compareNatural(b.name, false) < 0;
}

PresetLibrary::PresetLibrary() : presetsFolder(defaultPresetsFolder()) {}

PresetLibrary::PresetLibrary(const juce::File& presetsFolderToUse) : presetsFolder(presetsFolderToUse) {}

juce::File PresetLibrary::getPresetsFolder() const { return presetsFolder; }

juce::File PresetLibrary::getLibraryFile() const { return presetsFolder.getChildFile("library.json"); }

bool PresetLibrary::parsePreset(const juce::String& text, PresetEntry& entry)
{
    const auto document = tx::parseUntrustedJson(text);
    if (document["format"].toString() != "tonnix-preset")
        return false;

    entry.name = textMember(document, "name", "Untitled");
    entry.genre = textMember(document, "genre", "User");
    entry.category = textMember(document, "category", "Other");
    entry.author = textMember(document, "author", "");
    // The source text is kept rather than a rewritten document, so members this parser does not
    // read are preserved.
    entry.json = text;
    return true;
}

const std::vector<PresetEntry>& PresetLibrary::getFactoryPresets()
{
    static const std::vector<PresetEntry> factory = [] {
        std::vector<PresetEntry> list;
        list.reserve(static_cast<size_t>(FactoryPresets::namedResourceListSize));

        for (int i = 0; i < FactoryPresets::namedResourceListSize; ++i)
        {
            int size = 0;
            const char* data = FactoryPresets::getNamedResource(FactoryPresets::namedResourceList[i], size);
            if (data == nullptr)
                continue;

            PresetEntry entry;
            const auto text = size > 0 ? juce::String::fromUTF8(data, size) : juce::String();
            if (!parsePreset(text, entry))
                continue;

            entry.isFactory = true;
            list.push_back(std::move(entry));
        }
        return list;
    }();
    return factory;
}

void PresetLibrary::rescan()
{
    presets.clear();
    const auto& factory = getFactoryPresets();
    // Factory entries go in first. With the stable sort, a factory entry stays ahead of a user
    // file that ties with it on genre, category and name.
    presets.assign(factory.begin(), factory.end());

    if (presetsFolder.isDirectory())
    {
        const auto files = presetsFolder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, true,
                                                        "*" + presetExtension, juce::File::FollowSymlinks::noCycles);
        for (const auto& file : files)
        {
            juce::String text;
            // A fresh entry per file: parsePreset leaves isFactory and file alone, so a reused one
            // could carry old values over.
            PresetEntry entry;
            if (!isListablePresetFile(file) || !tx::readDocumentFile(file, text) || !parsePreset(text, entry))
                continue;

            entry.file = file.getFullPathName();
            presets.push_back(std::move(entry));
        }
    }

    // A stable merge sort stays in bounds even if the natural comparison were ever
    // inconsistent for some exotic pair of texts.
    std::stable_sort(presets.begin(), presets.end(), comparePresets);
    // Must follow the sort, so that positions in the snapshot equal indices in presets.
    publishSnapshot();
}

// The pointer is swapped atomically; a reader holding the previous snapshot keeps that list alive
// and unchanged until it lets go.
void PresetLibrary::publishSnapshot()
{
    // Entries share their texts, so the copy costs a reference count per field.
    std::atomic_store(&published, Snapshot(std::make_shared<const std::vector<PresetEntry>>(presets)));
}

PresetLibrary::Snapshot PresetLibrary::snapshot() const { return std::atomic_load(&published); }

juce::String PresetLibrary::safeFileName(const juce::String& text, const juce::String& fallback)
{
    auto name = juce::File::createLegalFileName(text);

    juce::String visible;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            visible += juce::String::charToString(*p);

    // No hidden file, no "." or ".." and nothing Windows silently strips.
    name = withinFileNameBytes(visible).trimCharactersAtStart(". ").trimCharactersAtEnd(". ");

    if (name.isEmpty())
        return fallback;
    if (isReservedDeviceName(name))
        name = "_" + name;
    return name;
}

bool PresetLibrary::writeFileAtomically(const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        // The braces close the stream before the replacement, since Windows will not normally
        // rename a file that is still open.
        juce::FileOutputStream out(temporary.getFile());
        if (out.failedToOpen())
            return false;
        if (!out.writeText(text, false, false, "\r\n"))
            return false;
        // Output is buffered, so a full disk may only show once the buffer is flushed; the status
        // is read after that.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // Only a completely written file replaces the target; the temporary is deleted otherwise.
    return temporary.overwriteTargetFileWithTemporary();
}

juce::File PresetLibrary::fileForPreset(const juce::File& directory, const juce::String& genre,
                                        const juce::String& name) const
{
    // The file this preset was last listed from, wherever a numbered name put it.
    for (const auto& entry : presets)
    {
        const juce::File file(entry.file);
        if (!entry.isFactory && entry.genre == genre && entry.name == name && file.getParentDirectory() == directory
            && holdsPreset(file, genre, name))
            return file;
    }

    const auto stem = safeFileName(name, "Untitled");
    for (int number = 1; number <= kMaxNumberedFiles; ++number)
    {
        const auto numbered = number == 1 ? stem : stem + " (" + juce::String(number) + ")";
        const auto file = childNamed(directory, numbered + presetExtension);
        // A folder in the way is not stepped around: the write then fails and says so.
        if (!file.existsAsFile() || holdsPreset(file, genre, name))
            return file;
    }
    return {};
}

juce::String PresetLibrary::saveUserPreset(const juce::String& text, const juce::String& genre,
                                           const juce::String& name)
{
    const auto directory = childNamed(presetsFolder, safeFileName(genre.isEmpty() ? "User" : genre, "User"));
    const auto file = fileForPreset(directory, genre, name);

    // The safe names cannot climb out, but a write outside the genre folder must never happen.
    if (file.getParentDirectory() != directory || directory.getParentDirectory() != presetsFolder)
        return {};
    if (!directory.createDirectory().wasOk() || !directory.isDirectory())
        return {};
    if (!writeFileAtomically(file, text))
        return {};

    rescan();
    return file.getFullPathName();
}

int PresetLibrary::indexOf(const juce::String& genre, const juce::String& name) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].genre == genre && presets[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int PresetLibrary::indexOfFile(const juce::String& path) const
{
    const juce::File file(path);
    for (size_t i = 0; i < presets.size(); ++i)
        if (!presets[i].isFactory && juce::File(presets[i].file) == file)
            return static_cast<int>(i);
    return -1;
}

// A factory and a user preset with the same genre and name share one key, and with it their
// favourite mark and rating.
juce::String PresetLibrary::keyFor(const PresetEntry& entry) { return entry.genre + "/" + entry.name; }

bool PresetLibrary::isFavourite(const PresetEntry& entry) const { return favourites.contains(keyFor(entry), false); }

int PresetLibrary::getRating(const PresetEntry& entry) const
{
    const auto* stored = ratings.getVarPointer(juce::Identifier(keyFor(entry)));
    if (stored == nullptr)
        return 0;

    // Hand-edited files may hold anything: texts, fractions, huge or non-finite numbers.
    const double value = static_cast<double>(*stored);
    if (!std::isfinite(value))
        return 0;
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined. Fractions are cut: 3.9 gives 3, 1e300 gives 5, -2 gives 0.
    return static_cast<int>(std::clamp(value, 0.0, 5.0));
}

// Memory changes first, so a false result means the mark holds for this session but is not on
// disk.
bool PresetLibrary::setFavourite(const PresetEntry& entry, bool favourite)
{
    const auto key = keyFor(entry);
    if (favourite)
        favourites.addIfNotAlreadyThere(key, false);
    else
        favourites.removeString(key, false);
    return saveLibrary();
}

bool PresetLibrary::setRating(const PresetEntry& entry, int rating)
{
    const juce::Identifier key(keyFor(entry));
    // Zero or less removes the entry, so unrated presets take no room in the file; 9 is stored as
    // 5.
    if (rating > 0)
        ratings.set(key, std::min(rating, 5));
    else
        ratings.remove(key);
    return saveLibrary();
}

void PresetLibrary::loadLibrary()
{
    juce::String text;
    tx::readDocumentFile(getLibraryFile(), text);
    const auto document = tx::parseUntrustedJson(text);

    favourites.clear();
    ratings.clear();

    if (const auto* list = document["favourites"].getArray())
        for (const auto& key : *list)
            favourites.add(key.toString());

    if (auto* object = document["ratings"].getDynamicObject())
        for (const auto& rating : object->getProperties())
            ratings.set(rating.name, rating.value);
}

bool PresetLibrary::saveLibrary()
{
    juce::Array<juce::var> favouriteList;
    for (const auto& key : favourites)
        favouriteList.add(key);

    auto* ratingObject = new juce::DynamicObject();
    for (const auto& rating : ratings)
        ratingObject->setProperty(rating.name, rating.value);

    auto* document = new juce::DynamicObject();
    document->setProperty("favourites", favouriteList);
    document->setProperty("ratings", juce::var(ratingObject));

    // The result is not checked here; without a folder the write that follows fails and reports
    // it.
    presetsFolder.createDirectory();
    return writeFileAtomically(getLibraryFile(), juce::JSON::toString(juce::var(document), false));
}

juce::StringArray PresetLibrary::getCategories() const
{
    juce::StringArray categories;
    for (const auto& entry : presets)
        categories.addIfNotAlreadyThere(entry.category, false);
    categories.sortNatural();
    return categories;
}

juce::StringArray PresetLibrary::getGenres() const
{
    juce::StringArray genres;
    for (const auto& entry : presets)
        genres.addIfNotAlreadyThere(entry.genre, false);
    // Not sorted here: after a rescan presets is ordered by genre, so first appearance already
    // gives sorted order.
    return genres;
}

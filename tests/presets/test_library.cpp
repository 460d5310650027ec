/*
 * Tests the preset library on real files in a temporary folder: parsing one document, scanning a
 * tree, saving, and keeping favourites and ratings. A save writes the file below a folder named
 * after the genre and scans again, so the tests look a preset up right after saving, and positions
 * in the list hold only until the next save. Genre and name identify a preset by their exact text,
 * while file names are a cleaned form of them; many cases check that this difference loses no
 * preset. Favourites and ratings live in "library.json" beside the genre folders and are written
 * on every change. Persistence is checked by opening a second library on the same folder.
 */
#include "TempFolder.h"
#include "processor/presets/JsonGuard.h"
#include "processor/presets/PresetLibrary.h"

#include <gtest/gtest.h>

namespace
{
// Pastes the values in unescaped, so it suits plain names without quotes or backslashes;
// writtenPreset covers the rest. The document is a single line.
juce::String presetText(const juce::String& name, const juce::String& genre, const juce::String& category)
{
    return "{\"format\": \"tonnix-preset\", \"version\": 2, \"name\": \"" + name + "\", \"genre\": \"" + genre
           + "\", \"category\": \"" + category + "\", \"author\": \"User\", \"params\": {}}";
}

// A preset document as the processor writes it: the framework's multi-line JSON form.
juce::String writtenPreset(const juce::String& name, const juce::String& genre, const juce::String& category)
{
    // The object is reference-counted: the var made from it below takes it over and frees it.
    auto* document = new juce::DynamicObject();
    document->setProperty("format", "tonnix-preset");
    document->setProperty("version", 2);
    document->setProperty("name", name);
    document->setProperty("genre", genre);
    document->setProperty("category", category);
    return juce::JSON::toString(juce::var(document), false);
}

// Needed for text outside ASCII, since the String constructor for plain char pointers expects
// ASCII.
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

class LibraryFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The presets folder sits in a private folder, so a test can see that nothing was
        // written beside it.
        root = uniqueTempFolder("morvane_presets_test_").getChildFile("Presets");
        // A fatal failure in SetUp keeps the test body from running without its folder.
        ASSERT_TRUE(root.createDirectory().wasOk());
    }
    // Removes the private parent too, with anything a test may have written beside the presets
    // folder.
    void TearDown() override { root.getParentDirectory().deleteRecursively(); }

    // Creates missing folders on the way, so a relative path may name folders that don't exist
    // yet. It bypasses the library, which sees the file at its next scan.
    void writeFile(const juce::String& relativePath, const juce::String& text)
    {
        const auto file = root.getChildFile(relativePath);
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    // The library's list can hold factory presets as well, so counts and orders are taken from the
    // user's alone. The entries are copies and stay valid after another scan.
    static std::vector<PresetEntry> userEntries(const PresetLibrary& library)
    {
        std::vector<PresetEntry> user;
        for (const auto& e : library.presets)
            if (!e.isFactory)
                user.push_back(e);
        return user;
    }

    // Joins genre, category and name, the sort keys in their order of weight, and keeps the order
    // of the library's list.
    static juce::StringArray userKeys(const PresetLibrary& library)
    {
        juce::StringArray keys;
        for (const auto& e : userEntries(library))
            keys.add(e.genre + "|" + e.category + "|" + e.name);
        return keys;
    }

    juce::File root;
};
} // namespace

TEST(PresetDocument, ParsesOnlyPresetDocumentsWithFallbacks)
{
    struct Case
    {
        const char* text;
        bool accepted;
        const char* name;
        const char* genre;
        const char* category;
        const char* author;
    };
    // A missing field gets its fallback, while a field that is present but empty stays empty:
    // compare the second and third cases. In the last case the backslashes are themselves escaped,
    // so the text stays as typed and must not be joined into a character.
    const Case cases[] = {
        {R"({"format":"tonnix-preset","name":"A","genre":"G","category":"Pad","author":"Me"})", true, "A", "G", "Pad", "Me"},
        {R"({"format":"tonnix-preset"})", true, "Untitled", "User", "Other", ""},
        {R"({"format":"tonnix-preset","name":"","genre":"","category":""})", true, "", "", "", ""},
        {R"({"format":"tonnix-state","preset":{"name":"A"}})", false, "", "", "", ""},
        {R"({"format":"Tonnix-Preset"})", false, "", "", "", ""},
        {R"(["tonnix-preset"])", false, "", "", "", ""},
        {"not json at all", false, "", "", "", ""},
        {"", false, "", "", "", ""},
        {R"({"format":"tonnix-preset","name":)", false, "", "", "", ""},
        // Characters beyond U+FFFF as standard writers escape them (a surrogate pair), or
        // written as they are; a lone half cannot be text and reads as U+FFFD.
        {R"({"format":"tonnix-preset","name":"\ud83c\udfb9 Keys","genre":"\u00c9lan \u6771\u4eac"})", true,
         u8"🎹 Keys", u8"Élan 東京", "Other", ""},
        {u8R"({"format":"tonnix-preset","name":"𝄞 Clef","category":"Ünï"})", true, u8"𝄞 Clef", "User", u8"Ünï", ""},
        {R"({"format":"tonnix-preset","name":"a\ud83cb\udfb9c"})", true, u8"a\uFFFDb\uFFFDc", "User", "Other", ""},
        {R"({"format":"tonnix-preset","name":"\\ud83c\\udfb9"})", true, R"(\ud83c\udfb9)", "User", "Other", ""},
    };
    for (const auto& c : cases)
    {
        PresetEntry entry;
        // A marker: parsing fills the entry from the text, and must leave the path that the caller
        // has set.
        entry.file = "kept";
        const auto text = juce::String::fromUTF8(c.text);
        EXPECT_EQ(PresetLibrary::parsePreset(text, entry), c.accepted) << c.text;
        // For a refused document the content of the entry is left open, so nothing more is
        // compared.
        if (!c.accepted)
            continue;
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.genre, c.genre);
        EXPECT_EQ(entry.category, c.category);
        EXPECT_EQ(entry.author, c.author);
        // The entry keeps the document as it was given, not a form written anew from the parsed
        // values.
        EXPECT_EQ(entry.json, text);
        EXPECT_EQ(entry.file, "kept");
        EXPECT_FALSE(entry.isFactory);
    }
}

TEST(PresetDocument, DeepNestingIsRefusedBeforeParsing)
{
    // A parser that calls itself for each level could run out of stack on 200000 brackets, so the
    // depth has to be measured on the text beforehand.
    const juce::String deep = "{\"format\":\"tonnix-preset\",\"x\":" + juce::String::repeatedString("[", 200000)
                              + juce::String::repeatedString("]", 200000) + "}";
    PresetEntry entry;
    EXPECT_FALSE(PresetLibrary::parsePreset(deep, entry));

    // The limit is inclusive: three levels pass a limit of 3, four don't.
    EXPECT_TRUE(tx::jsonDepthWithin("[[[]]]", 3));
    EXPECT_FALSE(tx::jsonDepthWithin("[[[[]]]]", 3));
    // Brackets inside strings don't count, and an escaped quote doesn't end a string. The only
    // level here is the object itself, although the text holds many more brackets.
    EXPECT_TRUE(tx::jsonDepthWithin(R"({"a":"[[[[[[[[", "b":"\"[[[["})", 1));

    // Moderate nesting still parses.
    const juce::String nested = "{\"format\":\"tonnix-preset\",\"x\":" + juce::String::repeatedString("[", 40)
                                + juce::String::repeatedString("]", 40) + "}";
    // The object and 40 arrays make 41 levels, which must stay below the limit used for presets.
    EXPECT_TRUE(PresetLibrary::parsePreset(nested, entry));
}

// Nine files are written and four are listed. The refused ones each fail for another reason: a
// different format, broken JSON, too deep nesting, a leading dot as a leftover temporary file has,
// and a foreign extension.
TEST_F(LibraryFolder, ScanListsUserPresetsAndSkipsEverythingElse)
{
    writeFile("House/Warm Keys.txpreset", presetText("Warm Keys", "House", "Keys"));
    // The folders have nothing to do with the genre: this preset is listed under "Techno", as its
    // document says.
    writeFile("Deep/Below/Further/Sub.txpreset", presetText("Sub", "Techno", "Bass"));
    writeFile("Plain.txpreset", R"({"format":"tonnix-preset"})");
    writeFile("EmptyGenre.txpreset", R"({"format":"tonnix-preset","name":"E","genre":"","category":"Pad"})");
    writeFile("House/State.txpreset", R"({"format":"tonnix-state","preset":{"name":"S"}})");
    writeFile("House/Broken.txpreset", "{ this is not json");
    writeFile("House/Deep.txpreset", juce::String::repeatedString("[", 100000));
    writeFile("House/.Warm Keys_temp1a2b3c.txpreset", presetText("Leftover", "House", "Keys"));
    writeFile("House/Notes.txt", presetText("Text", "House", "Keys"));

    PresetLibrary library(root);
    library.rescan();

    const auto user = userEntries(library);
    ASSERT_EQ(user.size(), 4u);
    // An empty genre is kept and sorts first. The document without any fields appears with its
    // fallbacks, "User", "Other" and "Untitled".
    EXPECT_EQ(userKeys(library), juce::StringArray({"|Pad|E", "House|Keys|Warm Keys", "Techno|Bass|Sub", "User|Other|Untitled"}));
    for (const auto& e : user)
    {
        EXPECT_TRUE(juce::File(e.file).existsAsFile());
        EXPECT_TRUE(juce::File(e.file).isAChildOf(root));
    }
    EXPECT_EQ(library.indexOf("Techno", "Sub") >= 0, true);
    // Sorting ignores case, looking up doesn't.
    EXPECT_EQ(library.indexOf("techno", "Sub"), -1);
}

TEST_F(LibraryFolder, HugeFilesAreRefusedBeforeReading)
{
    const auto big = root.getChildFile("Big.txpreset");
    {
        // The stream lives in its own block, so it is flushed and closed before the size is read.
        juce::FileOutputStream out(big);
        ASSERT_TRUE(out.openedOk());
        out.writeText(R"({"format":"tonnix-preset","name":"Big","pad":")", false, false, nullptr);
        const juce::String block = juce::String::repeatedString("x", 1 << 20);
        // The <= writes one block of 1 MiB more than the limit holds: a limit of 4 MiB would give
        // five blocks. The file is over the limit whatever the constant is.
        for (int i = 0; i <= int(tx::kMaxDocumentBytes >> 20); ++i)
            out.writeText(block, false, false, nullptr);
        // Closes the string and the object, so the document is well formed and its size is the one
        // reason left to refuse it.
        out.writeText("\"}", false, false, nullptr);
    }
    ASSERT_GT(big.getSize(), tx::kMaxDocumentBytes);

    PresetLibrary library(root);
    library.rescan();
    EXPECT_TRUE(userEntries(library).empty());
}

TEST_F(LibraryFolder, OrderIsNaturalAndCaseInsensitive)
{
    // The file names are numbers unrelated to the preset names, so the expected order can't come
    // from the order of the files.
    writeFile("a/1.txpreset", presetText("Lead 10", "Trance", "Lead"));
    writeFile("a/2.txpreset", presetText("Lead 2", "Trance", "Lead"));
    writeFile("a/3.txpreset", presetText("lead 3", "Trance", "Lead"));
    writeFile("b/1.txpreset", presetText("Zed", "house", "Bass"));
    writeFile("b/2.txpreset", presetText("Alpha", "House", "Pad"));
    writeFile("b/3.txpreset", presetText("Beta", "HOUSE", "Bass"));
    writeFile("c/1.txpreset", presetText("X", "Genre 9", "Pad"));
    writeFile("c/2.txpreset", presetText("X", "Genre 10", "Pad"));
    // The same genre, category and name in two folders: both files are listed, neither hides the
    // other.
    writeFile("c/3.txpreset", presetText("Same", "Dup", "Pad"));
    writeFile("d/3.txpreset", presetText("Same", "Dup", "Pad"));

    PresetLibrary library(root);
    library.rescan();
    // Genres differing only in case sort as one genre, by category then name inside it.
    EXPECT_EQ(userKeys(library),
              juce::StringArray({"Dup|Pad|Same", "Dup|Pad|Same", "Genre 9|Pad|X", "Genre 10|Pad|X", "HOUSE|Bass|Beta",
                                 "house|Bass|Zed", "House|Pad|Alpha", "Trance|Lead|Lead 2", "Trance|Lead|lead 3",
                                 "Trance|Lead|Lead 10"}));

    // For duplicates the lookup gives the first one, so its twin has to follow directly behind it.
    const int first = library.indexOf("Dup", "Same");
    ASSERT_GE(first, 0);
    EXPECT_EQ(library.presets[size_t(first) + 1].name, "Same");
}

TEST(PresetLists, GenresByFirstAppearanceCategoriesNatural)
{
    // The folder is neither created nor scanned; the list is filled by hand, to fix the order in
    // which the genres appear.
    PresetLibrary library(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("unused"));
    for (const auto& [genre, category] : {std::pair<const char*, const char*>{"Trance", "Pad 10"}, {"House", "Pad 2"},
                                          {"house", "bass"}, {"Trance", "Arp"}, {"Acid", "Pad 2"}})
    {
        PresetEntry e;
        e.genre = genre;
        e.category = category;
        library.presets.push_back(e);
    }
    // Repeated genres are dropped by exact text, so "House" and "house" both stay.
    EXPECT_EQ(library.getGenres(), juce::StringArray({"Trance", "House", "house", "Acid"}));
    // Categories are sorted instead: case is ignored and numbers go by value, which puts "Pad 2"
    // before "Pad 10".
    EXPECT_EQ(library.getCategories(), juce::StringArray({"Arp", "bass", "Pad 2", "Pad 10"}));
}

TEST_F(LibraryFolder, SavesIntoGenreFoldersAndRescans)
{
    PresetLibrary library(root);
    library.rescan();

    // The line feeds are put in here so that there are some to convert when the file is written.
    const auto text = presetText("Night Drive", "Synthwave", "Lead").replace(", ", ",\n");
    const auto path = library.saveUserPreset(text, "Synthwave", "Night Drive");
    const juce::File file(path);
    EXPECT_EQ(file, root.getChildFile("Synthwave").getChildFile("Night Drive.txpreset"));
    ASSERT_TRUE(file.existsAsFile());

    // Lone line feeds become CR LF; UTF-8 without byte-order mark.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const juce::String written(static_cast<const char*>(bytes.getData()), bytes.getSize());
    EXPECT_EQ(written, text.replace("\n", "\r\n"));

    // Found without another rescan() in the test, as saving has already updated the list.
    const int index = library.indexOf("Synthwave", "Night Drive");
    ASSERT_GE(index, 0);
    EXPECT_EQ(library.presets[size_t(index)].file, path);

    // Saving again replaces the file: still one entry, no leftover temporary file.
    EXPECT_EQ(library.saveUserPreset(text, "Synthwave", "Night Drive"), path);
    EXPECT_EQ(userEntries(library).size(), 1u);
    // Counts files of any name in the whole tree, so a temporary file left behind would make it
    // two.
    EXPECT_EQ(root.findChildFiles(juce::File::findFiles, true, "*").size(), 1);

    // An empty genre goes to "User".
    const auto userPath = library.saveUserPreset(presetText("Plain", "", "Pad"), "", "Plain");
    // Only the folder gets the substitute name.
    EXPECT_EQ(juce::File(userPath).getParentDirectory(), root.getChildFile("User"));
}

// File names are limited in bytes, not characters: a long name in a script of three or four
// bytes a character still saves, and two that differ only past the limit keep their own files.
TEST_F(LibraryFolder, LongNamesInAnyScriptSave)
{
    const auto repeated = [](const char* text, int times) { return utf8(text).repeatedString(utf8(text), times); };
    // At three bytes a character this is 300 bytes, more than the 255 that a file name may have.
    const juce::String genre = repeated(u8"音", 100);
    // The names take 360, 280, 361 and 300 bytes. The third repeats the first and differs just in
    // its last character, beyond any cut, so shortening alone would give both the same file.
    const juce::String names[] = {repeated(u8"東", 120), repeated(u8"🎹", 70), repeated(u8"東", 120) + "2",
                                  juce::String::repeatedString("x", 300)};
    PresetLibrary library(root);
    juce::StringArray paths;
    for (const auto& name : names)
    {
        const auto path = library.saveUserPreset(writtenPreset(name, genre, "Pad"), genre, name);
        ASSERT_TRUE(path.isNotEmpty()) << name.length();
        const juce::File file(path);
        // The limit applies to the whole name, so the extension has to fit in it too.
        EXPECT_LE(file.getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_LE(file.getParentDirectory().getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_FALSE(paths.contains(path));
        paths.add(path);
        // The full name is still found, because the listing takes it from the document and not
        // from the shortened file name.
        const int index = library.indexOf(genre, name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(library.presets[size_t(index)].file, path);
    }
    EXPECT_EQ(int(userEntries(library).size()), int(std::size(names)));
}

TEST_F(LibraryFolder, NamesOfEveryScriptAreListedAsSaved)
{
    struct Case
    {
        const char* name;
        const char* genre;
        const char* category;
    };
    const Case cases[] = {
        {u8"🎹 Keys", "G", "Keys"},
        {u8"東京 Nights", u8"シティポップ", u8"鍵盤"},
        {u8"Élan Crème", u8"Français", u8"Pâte"},
        {u8"𝄞 Ünï 音 🎛️", u8"🎚 Mix", "Pad"},
    };
    PresetLibrary library(root);
    for (const auto& c : cases)
    {
        const auto name = utf8(c.name), genre = utf8(c.genre), category = utf8(c.category);
        const auto text = writtenPreset(name, genre, category);
        const auto path = library.saveUserPreset(text, genre, name);
        ASSERT_TRUE(path.isNotEmpty()) << c.name;
        // Short names are kept as they are: letters and symbols of any script are no reason to
        // change a file name.
        EXPECT_EQ(juce::File(path).getFileNameWithoutExtension(), name);

        const int index = library.indexOf(genre, name);
        ASSERT_GE(index, 0) << c.name;
        // A reference into the library's list, good only until the next save scans again. That is
        // why the entry is copied before the save below.
        const auto& entry = library.presets[size_t(index)];
        EXPECT_EQ(entry.category, category);
        EXPECT_EQ(entry.file, path);

        // Saving again under the listed name replaces the same file.
        const PresetEntry listed = entry;
        EXPECT_EQ(library.saveUserPreset(writtenPreset(listed.name, listed.genre, category), listed.genre, listed.name),
                  path);
        EXPECT_TRUE(library.setFavourite(listed, true));
        EXPECT_TRUE(library.setRating(listed, 4));
    }
    EXPECT_EQ(int(userEntries(library).size()), int(std::size(cases)));
    // The pattern leaves out "library.json", which setting favourites and ratings has created in
    // the same folder.
    EXPECT_EQ(root.findChildFiles(juce::File::findFiles, true, "*.txpreset").size(), int(std::size(cases)));

    // The files stay standard JSON in plain ASCII: the keyboard is its UTF-16 pair.
    const auto written = root.getChildFile("G").getChildFile(utf8(u8"🎹 Keys.txpreset")).loadFileAsString();
    // U+1F3B9 less 0x10000 is 0xF3B9. Its upper ten bits, 0x3C, give d83c and its lower ten,
    // 0x3B9, give dfb9.
    EXPECT_TRUE(written.contains(R"("name": "\ud83c\udfb9 Keys")")) << written;

    // A new instance knows nothing but the files, so this shows that the keys in "library.json"
    // still match names read back from the documents.
    PresetLibrary reread(root);
    reread.rescan();
    reread.loadLibrary();
    EXPECT_EQ(reread.favourites.size(), int(std::size(cases)));
    for (const auto& c : cases)
    {
        const int index = reread.indexOf(utf8(c.genre), utf8(c.name));
        ASSERT_GE(index, 0) << c.name;
        EXPECT_TRUE(reread.isFavourite(reread.presets[size_t(index)])) << c.name;
        EXPECT_EQ(reread.getRating(reread.presets[size_t(index)]), 4) << c.name;
    }
}

TEST_F(LibraryFolder, DifferentPresetsNeverShareAFile)
{
    // Pairs whose genre folder and file name come out the same; the second save must not
    // destroy the first, and a later save of either replaces its own file.
    struct Case
    {
        const char* genreA;
        const char* nameA;
        const char* genreB;
        const char* nameB;
    };
    // Cleaning makes each pair equal: "Bass: One" loses its colon, "a/b" its slash, "Crème." its
    // final dot, and an empty genre goes to the folder "User".
    const Case cases[] = {
        {"User", "Bass: One", "User", "Bass One"},
        {"User", "Why?", "User", "Why"},
        {"Rave", "a/b", "Rave", "ab"},
        {"Rave: 90s", "Hit", "Rave 90s", "Hit"},
        {"", "Plain", "User", "Plain"},
        {"Keys", u8"Crème.", "Keys", u8"Crème"},
    };
    for (const auto& c : cases)
    {
        // Every pair starts without a presets folder, so the first save has to create it.
        root.deleteRecursively();
        PresetLibrary library(root);
        // The document carries the exact genre and name, which is what tells the two presets apart
        // once their file names collide.
        const auto save = [&](const char* genre, const char* name) {
            return library.saveUserPreset(writtenPreset(utf8(name), utf8(genre), "Bass"), utf8(genre), utf8(name));
        };
        const auto a = [&] { return save(c.genreA, c.nameA); };
        const auto b = [&] { return save(c.genreB, c.nameB); };
        // The order matters: A is saved first, then B finds the file name taken and must move to
        // another.
        const auto pathA = a(), pathB = b();
        ASSERT_TRUE(pathA.isNotEmpty() && pathB.isNotEmpty()) << c.nameA;
        EXPECT_NE(juce::File(pathA), juce::File(pathB)) << c.nameA;

        // The second round starts from the files as the first one left them. B is saved before A
        // here, the reverse of the first time, so a path must not depend on who saves first.
        for (int again = 0; again < 2; ++again)
        {
            // Looked up anew in each round, because every save rebuilds the list.
            const int ia = library.indexOf(utf8(c.genreA), utf8(c.nameA));
            const int ib = library.indexOf(utf8(c.genreB), utf8(c.nameB));
            ASSERT_GE(ia, 0) << c.nameA;
            ASSERT_GE(ib, 0) << c.nameB;
            EXPECT_EQ(library.presets[size_t(ia)].file, pathA);
            EXPECT_EQ(library.presets[size_t(ib)].file, pathB);
            EXPECT_EQ(userEntries(library).size(), 2u) << c.nameA;
            EXPECT_EQ(b(), pathB);
            EXPECT_EQ(a(), pathA);
        }

        // With the first file gone, the second still goes back to its own file.
        ASSERT_TRUE(juce::File(pathA).deleteFile());
        // Lets the library notice that the file was deleted behind its back.
        library.rescan();
        // The plain file name is free again, but taking it would leave B with two files.
        EXPECT_EQ(b(), pathB);
        EXPECT_EQ(userEntries(library).size(), 1u);
    }
}

TEST_F(LibraryFolder, HostileNamesStayInsideTheirGenreFolder)
{
    const juce::String hostile[] = {"..", "../x", "a/b", "", "???", "CON", "nul.txt", "Com1", "lpt9", ".hidden",
                                    " . ", "..\\..\\evil", "x:y*z", "/etc/passwd", "name.", "tab\there",
                                    juce::String::repeatedString("long", 80)};
    PresetLibrary library(root);

    // Each text serves as the genre with a harmless name, then as genre and name at once.
    for (const auto& genre : hostile)
        for (const auto& name : {juce::String("Fine"), genre})
        {
            const auto path = library.saveUserPreset(presetText("n", "g", "Pad"), genre, name);
            ASSERT_TRUE(path.isNotEmpty()) << genre << " / " << name;
            const juce::File file(path);
            ASSERT_TRUE(file.existsAsFile());
            const auto folder = file.getParentDirectory();
            // The file must lie exactly one folder below the root, so a separator in a name must
            // neither climb out nor add a level.
            EXPECT_EQ(folder.getParentDirectory(), root) << path;

            for (const auto& part : {folder.getFileName(), file.getFileNameWithoutExtension()})
            {
                EXPECT_TRUE(part.isNotEmpty()) << path;
                EXPECT_FALSE(part.startsWithChar('.')) << path;
                // Windows drops dots and blanks at the end of a name, so the file would end up
                // under another name than the one returned.
                EXPECT_FALSE(part.endsWithChar('.') || part.endsWithChar(' ')) << path;
                EXPECT_FALSE(part.containsAnyOf("/\\:*?\"<>|\t")) << path;
                // Windows reserves device names in any case and with any extension, so "nul.txt"
                // is as unusable as "NUL". Hence the cut at the first dot and the capitals.
                const auto stem = part.upToFirstOccurrenceOf(".", false, false).toUpperCase();
                for (const char* device : {"CON", "PRN", "AUX", "NUL", "COM1", "LPT9"})
                    EXPECT_NE(stem, device) << path;
            }
            EXPECT_EQ(file.getFileExtension(), ".txpreset");
        }

    // Nothing was written outside the presets folder, and every file is listed.
    EXPECT_FALSE(root.getParentDirectory().getChildFile("x").exists());
    EXPECT_FALSE(root.getParentDirectory().getChildFile("evil.txpreset").exists());
    EXPECT_EQ(int(userEntries(library).size()), root.findChildFiles(juce::File::findFiles, true, "*.txpreset").size());
}

TEST_F(LibraryFolder, FailedWritesAreReportedAndLeaveNoTrace)
{
    PresetLibrary library(root);

    // The genre folder cannot be made: a file of that name is in the way.
    writeFile("Blocked", "not a folder");
    // An empty path is how saving reports a failure.
    EXPECT_TRUE(library.saveUserPreset(presetText("A", "Blocked", "Pad"), "Blocked", "A").isEmpty());

    // The target cannot be replaced: a folder of that name is in the way.
    writeFile("House/Taken.txpreset/inside", "x");
    EXPECT_TRUE(library.saveUserPreset(presetText("Taken", "House", "Pad"), "House", "Taken").isEmpty());
    // Looks for files directly in the folder. The obstacle is itself a folder and isn't counted,
    // so anything found would be a leftover of the failed write.
    EXPECT_EQ(root.getChildFile("House").findChildFiles(juce::File::findFiles, false, "*").size(), 0);
    EXPECT_EQ(library.indexOf("House", "Taken"), -1);

    // An existing preset is kept whole when its replacement fails.
    const auto kept = library.saveUserPreset(presetText("Kept", "House", "Pad"), "House", "Kept");
    ASSERT_TRUE(kept.isNotEmpty());
    const auto before = juce::File(kept).loadFileAsString();
    // The parent folder is missing, and the writer reports that instead of creating it.
    EXPECT_FALSE(PresetLibrary::writeFileAtomically(root.getChildFile("Missing").getChildFile("x.txpreset"), "x"));
    EXPECT_EQ(juce::File(kept).loadFileAsString(), before);

    // "library.json" that cannot be written is reported.
    writeFile("library.json/inside", "x");
    PresetEntry entry;
    entry.genre = "House";
    entry.name = "Kept";
    // The result tells whether the change reached the disk: a folder named "library.json" is in
    // the way of the file.
    EXPECT_FALSE(library.setFavourite(entry, true));
    EXPECT_FALSE(library.saveLibrary());
}

TEST_F(LibraryFolder, FavouritesAndRatingsPersistAcrossInstances)
{
    PresetEntry a, b, c;
    a.genre = "House";
    a.name = "Alpha";
    b.genre = "Techno";
    b.name = "Beta";
    // Differs from the first entry just in the case of the genre.
    c.genre = "house";
    c.name = "Alpha";

    {
        PresetLibrary library(root);
        library.loadLibrary();
        EXPECT_TRUE(library.setFavourite(a, true));
        // Marking a favourite twice must not add a second key.
        EXPECT_TRUE(library.setFavourite(a, true));
        EXPECT_TRUE(library.setFavourite(b, true));
        // Ratings end at 5, so 7 is stored as 5, as the file text below shows.
        EXPECT_TRUE(library.setRating(a, 7));
        EXPECT_TRUE(library.setRating(b, 2));
        EXPECT_TRUE(library.setRating(b, 3));
        EXPECT_EQ(library.favourites, juce::StringArray({"House/Alpha", "Techno/Beta"}));
    }

    // Pins the file to the byte: a key is genre, slash and name, lines end in CR LF, and no line
    // end follows the last brace.
    EXPECT_EQ(juce::File(root.getChildFile("library.json")).loadFileAsString(),
              "{\r\n  \"favourites\": [\r\n    \"House/Alpha\",\r\n    \"Techno/Beta\"\r\n  ],\r\n"
              "  \"ratings\": {\r\n    \"House/Alpha\": 5,\r\n    \"Techno/Beta\": 3\r\n  }\r\n}");

    PresetLibrary second(root);
    second.loadLibrary();
    EXPECT_TRUE(second.isFavourite(a));
    EXPECT_TRUE(second.isFavourite(b));
    EXPECT_FALSE(second.isFavourite(c));   // keys are case-sensitive
    EXPECT_EQ(second.getRating(a), 5);
    EXPECT_EQ(second.getRating(b), 3);
    EXPECT_EQ(second.getRating(c), 0);

    // A rating of 0 or less removes the key, so an unrated preset leaves no entry; getRating gives
    // 0 for a missing one.
    EXPECT_TRUE(second.setRating(a, 0));
    EXPECT_TRUE(second.setRating(b, -1));
    EXPECT_TRUE(second.ratings.isEmpty());
    EXPECT_TRUE(second.setFavourite(a, false));
    EXPECT_EQ(second.favourites, juce::StringArray({"Techno/Beta"}));
}

TEST_F(LibraryFolder, LibraryFileIsReadTolerantlyAndWrittenBackUnchanged)
{
    // The list mixes a duplicate, a key without a preset and a number. The ratings hold a
    // fraction, a number as text, one far beyond the range of int, and a text that is no number.
    writeFile("library.json", R"({"favourites": ["G/A", "G/A", "Gone/Old", 7],
        "ratings": {"G/A": 3.7, "G/B": "4", "G/C": 1e300, "G/D": "junk", "Gone/Old": 2}})");

    PresetLibrary library(root);
    library.loadLibrary();
    PresetEntry a, b, c, d;
    a.genre = b.genre = c.genre = d.genre = "G";
    a.name = "A";
    b.name = "B";
    c.name = "C";
    d.name = "D";
    // The fraction is cut off, not rounded: 3.7 reads as 3.
    EXPECT_EQ(library.getRating(a), 3);
    EXPECT_EQ(library.getRating(b), 4);
    // 1e300 has to be limited before it becomes an int, as that conversion is undefined for values
    // out of range.
    EXPECT_EQ(library.getRating(c), 5);
    EXPECT_EQ(library.getRating(d), 0);
    // Loading keeps the duplicate and turns the number 7 into the text "7", so all four items are
    // there.
    EXPECT_EQ(library.favourites.size(), 4);

    // Clearing a favourite removes its duplicates; keys of missing presets survive.
    EXPECT_TRUE(library.setFavourite(a, false));
    PresetLibrary reread(root);
    reread.loadLibrary();
    EXPECT_EQ(reread.favourites, juce::StringArray({"Gone/Old", "7"}));
    EXPECT_EQ(int(reread.ratings["Gone/Old"]), 2);
    // Favourites and ratings are independent: removing the one leaves the other in the file.
    EXPECT_EQ(reread.getRating(a), 3);

    // Broken or hostile files give empty lists.
    for (const juce::String& text : {juce::String("garbage"), juce::String::repeatedString("{\"a\":", 100000)})
    {
        writeFile("library.json", text);
        PresetLibrary broken(root);
        broken.loadLibrary();
        // Neither text is valid JSON: the second opens 100000 objects and closes none. Loading has
        // to return with empty lists in both cases.
        EXPECT_TRUE(broken.favourites.isEmpty());
        EXPECT_TRUE(broken.ratings.isEmpty());
    }
}

/*
 * Writes the whole sound as a JSON document and restores it from one. saveStateJson joins the
 * parameters, the extra part (user tables, LFO shapes, effect order) and the preset details. In
 * the other direction loadStateJson and setStateInformation both parse their input and hand the
 * root to applyStateDocument, which changes nothing unless the root is a sound document. Values
 * equal to their defaults are mostly left out when saving, so loading has to treat a missing entry
 * as the default and not as "keep what is there". Tables, shapes and effect order are read and
 * replaced under soundLock, while parameter values are handled outside it.
 */
#include "processor/TonnixProcessor.h"

#include "params/ParamTable.h"
#include "processor/FxOrder.h"
#include "processor/StateText.h"
#include "processor/TableCodec.h"
#include "processor/presets/JsonGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// One key per oscillator, used for both writing and reading; a changed key would make the tables
// in documents already saved unreachable.
const char* const kTableKeys[tx::kNumOscillators] = {"a", "b", "c"};

juce::var newObject() { return juce::var(new juce::DynamicObject()); }

// The object must hold a DynamicObject, as one from newObject does, because the pointer is used
// unchecked.
void set(juce::var& object, const char* key, const juce::var& value)
{
    object.getDynamicObject()->setProperty(juce::Identifier(key), value);
}

// A non-object or a missing key gives a void var, so lookups can be chained through absent parts
// of a document without checks in between.
juce::var member(const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperty(juce::Identifier(key));
    return {};
}

// Tells a missing key from one that is present but empty, which member alone cannot do.
bool hasMember(const juce::var& object, const juce::String& key)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty(juce::Identifier(key));
}

// A number from a document; non-finite values (from texts such as 1e999) give the fallback.
double finiteNumber(const juce::var& value, double fallback)
{
    const double d = double(value);
    return std::isfinite(d) ? d : fallback;
}

// A finite number, or a text that is one ("12", "-2.5e1"); anything else (including texts
// such as "nan" or "inf", and values that overflow a double) gives the fallback.
double numericValue(const juce::var& value, double fallback)
{
    if (!value.isString())
        return finiteNumber(value, fallback);
    const juce::String text = value.toString().trim();
    // The character test comes first because getDoubleValue reads a leading number and ignores the
    // rest: "12abc" would pass as 12. A text such as "1e999" passes here and is caught by the
    // finite check below.
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE") || !text.containsAnyOf("0123456789"))
        return fallback;
    const double d = text.getDoubleValue();
    return std::isfinite(d) ? d : fallback;
}

juce::String lfoKey(int lfo) { return "lfo" + juce::String(lfo + 1); }

juce::var paramsObject(const std::vector<std::atomic<float>*>& rawValues)
{
    juce::var params = newObject();
    const std::vector<ParamSpec>& specs = paramSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const ParamSpec& d = specs[i];
        const float value = rawValues[i]->load(std::memory_order_relaxed);
        // A value within a hundred-thousandth of the range from its default is left out; for a
        // range of 0 to 100 that is 0.001. documentValue puts the default back on loading, so
        // changing a parameter's default also changes how documents that omit it sound. Non-finite
        // values are left out too, as JSON has no form for them.
        if (!std::isfinite(value) || std::abs(value - d.defaultValue) <= 0.00001f * (d.max - d.min))
            continue;
        const juce::Identifier key(d.id);
        if (d.kind == ParamKind::Choice && !d.choices.empty())
        {
            const int last = int(d.choices.size()) - 1;
            // The inner clamp keeps the float-to-int conversion defined for huge values, the outer
            // one keeps the index inside the list: with four choices, 7 becomes 3. The choice is
            // stored by its id, so reordering the choices does not change what a saved document
            // means.
            const int c = std::clamp(int(std::clamp(value, -1.0e6f, 1.0e6f)), 0, last);
            params.getDynamicObject()->setProperty(key, juce::String(d.choices[size_t(c)].id));
        }
        else
        {
            params.getDynamicObject()->setProperty(key, double(value));
        }
    }
    return params;
}

// The value a document gives parameter d, in d's own range before snapping.
float documentValue(const ParamSpec& d, const juce::var& params)
{
    const juce::String id(d.id);
    if (!hasMember(params, id))
        return d.defaultValue;
    const juce::var v = params.getDynamicObject()->getProperty(juce::Identifier(id));
    // A text is matched against the choice ids, and an unknown id gives the default. A choice
    // stored as a number skips this branch and is read as an index below.
    if (d.kind == ParamKind::Choice && v.isString())
    {
        const std::string text = v.toString().toStdString();
        for (size_t c = 0; c < d.choices.size(); ++c)
            if (d.choices[c].id == text)
                return float(c);
        return d.defaultValue;
    }
    // A finite number beyond the float range is still a number: held at the float range
    // here, it snaps to the parameter's end like any other value out of range.
    const double x = numericValue(v, double(d.defaultValue));
    return float(std::clamp(x, -double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max())));
}

PresetInfo describe(const juce::var& source)
{
    PresetInfo info;
    if (!source.isObject())
        return info;
    // The name is replaced only if the document has one, otherwise PresetInfo's own initial name
    // stays. Genre and category have no such check and become empty when missing.
    if (hasMember(source, "name"))
        info.name = member(source, "name").toString();
    info.genre = member(source, "genre").toString();
    info.category = member(source, "category").toString();
    const juce::var macros = member(source, "macros");
    // Names beyond kNumMacros are ignored, and a shorter list leaves the remaining names at their
    // initial values.
    if (const juce::Array<juce::var>* names = macros.getArray())
        for (int k = 0; k < std::min(names->size(), tx::kNumMacros); ++k)
            info.macroNames.set(k, names->getReference(k).toString());
    return info;
}

juce::var presetObject(const PresetInfo& info)
{
    juce::var preset = newObject();
    set(preset, "name", info.name);
    set(preset, "genre", info.genre);
    set(preset, "category", info.category);
    juce::Array<juce::var> macros;
    for (const juce::String& name : info.macroNames)
        macros.add(name);
    set(preset, "macros", macros);
    return preset;
}

tx::UserTable tableFromDocument(const juce::var& entry)
{
    if (!entry.isObject())
        return {};
    float scale = float(finiteNumber(member(entry, "scale"), 1.0));
    // Checked again after narrowing, since 1e300 is a finite double but has no finite float value.
    if (!std::isfinite(scale))
        scale = 1.0f;
    // The count is clamped as a number, so 1e300 or -5 cannot overflow a conversion.
    const double frames = std::clamp(finiteNumber(member(entry, "frames"), 0.0), 0.0, double(tx::kMaxFrames));
    const juce::String name = hasMember(entry, "name") ? member(entry, "name").toString() : juce::String("User");
    return decodeTableData(name, member(entry, "data").toString(), int(frames), scale);
}

std::vector<tx::LfoPoint> shapeFromDocument(const juce::var& list)
{
    std::vector<tx::LfoPoint> points;
    if (const juce::Array<juce::var>* elements = list.getArray())
    {
        for (const juce::var& element : *elements)
        {
            const juce::Array<juce::var>* xyc = element.getArray();
            // A point is exactly three values, x, y and curve; an element of another form is
            // skipped and the rest of the list is still read.
            if (xyc == nullptr || xyc->size() != 3)
                continue;
            // Non-finite values stay non-finite here; the shape repair drops such points.
            points.push_back({float(double(xyc->getReference(0))), float(double(xyc->getReference(1))),
                              float(double(xyc->getReference(2)))});
            // Reading stops once the list holds one point more than kMaxLfoPoints, which bounds
            // the memory a very long list can take.
            if (points.size() > size_t(tx::kMaxLfoPoints))
                break;
        }
    }
    return points;
}

std::array<int, tx::kNumFx> orderFromDocument(const juce::var& list)
{
    std::vector<int> indices;
    if (const juce::Array<juce::var>* ids = list.getArray())
    {
        for (const juce::var& id : *ids)
        {
            if (indices.size() == size_t(tx::kNumFx))
                break;
            const int index = fxIndex(id.toString().toStdString());
            // Unknown ids and repeats are dropped, the first occurrence deciding the place.
            // repairFxOrder therefore receives distinct indices, possibly fewer than kNumFx, or
            // none when the document has no order.
            if (index >= 0 && std::find(indices.begin(), indices.end(), index) == indices.end())
                indices.push_back(index);
        }
    }
    return tx::repairFxOrder(indices);
}
} // namespace

// The lock is held throughout, so tables and shapes cannot be replaced halfway through the
// snapshot. Oscillators without a user table and LFOs with the default shape get no entry, which
// applyExtra reads as an empty table and an empty point list.
juce::var TonnixProcessor::buildExtra()
{
    const juce::ScopedLock sl(soundLock);
    juce::var extra = newObject();

    juce::var tables = newObject();
    for (int k = 0; k < tx::kNumOscillators; ++k)
    {
        const tx::UserTable& table = userTables[k];
        if (table.frames.empty())
            continue;
        // Scaling by the table's own peak lets its loudest sample use the full 16-bit range. The
        // same scale must go into the entry, because decoding multiplies by it.
        const float scale = tablePeak(table);
        juce::var entry = newObject();
        set(entry, "name", juce::String(table.name));
        set(entry, "frames", int(table.frames.size()));
        set(entry, "scale", double(scale));
        set(entry, "data", encodeTableData(table, scale));
        set(tables, kTableKeys[k], entry);
    }
    set(extra, "tables", tables);

    juce::var shapes = newObject();
    for (int j = 0; j < tx::kNumLfos; ++j)
    {
        if (tx::isDefaultLfoShape(lfoShapes[j]))
            continue;
        juce::Array<juce::var> points;
        for (const tx::LfoPoint& p : lfoShapes[j])
            points.add(juce::Array<juce::var>{double(p.x), double(p.y), double(p.curve)});
        shapes.getDynamicObject()->setProperty(juce::Identifier(lfoKey(j)), points);
    }
    set(extra, "lfoShapes", shapes);

    juce::Array<juce::var> order;
    for (int i = 0; i < tx::kNumFx; ++i)
        order.add(juce::String(fxId(fxOrder[i].load(std::memory_order_relaxed))));
    set(extra, "fxOrder", order);
    return extra;
}

// Replaces tables, shapes and effect order completely: a void or partial extra resets what it does
// not mention, so nothing of the previous sound carries over. When called from applyStateDocument
// the thread already holds soundLock, which works because a CriticalSection can be entered again
// by its owner.
void TonnixProcessor::applyExtra(const juce::var& extra)
{
    const juce::ScopedLock sl(soundLock);
    const juce::var tables = member(extra, "tables");
    for (int k = 0; k < tx::kNumOscillators; ++k)
    {
        userTables[k] = tableFromDocument(member(tables, kTableKeys[k]));
        // Document data is repaired before publishUserTable passes it on, so this order matters.
        tx::sanitiseUserTable(userTables[k]);
        publishUserTable(k);
    }
    const juce::var shapes = member(extra, "lfoShapes");
    for (int j = 0; j < tx::kNumLfos; ++j)
        setLfoShape(j, shapeFromDocument(member(shapes, lfoKey(j).toRawUTF8())));
    // The array is a temporary that lives until the end of this statement, so storeFxOrder has to
    // copy the values and must not keep the pointer.
    storeFxOrder(orderFromDocument(member(extra, "fxOrder")).data());
}

juce::String TonnixProcessor::saveStateJson()
{
    juce::var root = newObject();
    set(root, "format", "tonnix-state");
    set(root, "version", 2);
    set(root, "params", paramsObject(rawValues));
    set(root, "extra", buildExtra());
    set(root, "preset", presetObject(getPresetInfo()));
    return juce::JSON::toString(root, true);
}

bool TonnixProcessor::loadStateJson(const juce::String& json)
{
    return applyStateDocument(parseStateDocument(json.toRawUTF8(), json.getNumBytesAsUTF8()));
}

bool TonnixProcessor::applyStateDocument(const juce::var& root)
{
    // Tested before anything is touched, so a refused document leaves the current sound intact.
    if (!isSoundDocument(root))
        return false;
    const bool isState = member(root, "format").toString() == "tonnix-state";

    const juce::var params = member(root, "params");
    // A state holds its preset details in a nested "preset" object, a preset file holds them at
    // the root.
    PresetInfo info = describe(isState ? member(root, "preset") : root);
    {
        const juce::ScopedLock sl(soundLock);
        // Copied before the swap, after which info holds the previous details. Those are then
        // released at the end of the function, outside both locks.
        const juce::String genre = info.genre, name = info.name;
        {
            const juce::ScopedLock pl(presetInfoLock);
            presetInfo.swap(info);
        }
        // A preset document leaves the index alone here; a state has to look its preset up by
        // genre and name.
        if (isState)
            currentPresetIndex.store(presetLibrary.indexOf(genre, name));
        applyExtra(member(root, "extra"));
    }

    const std::vector<ParamSpec>& specs = paramSpecs();
    // Runs over the full parameter list, not just the document's entries, so omitted parameters
    // return to their defaults. soundLock is released by now, because setValueNotifyingHost calls
    // listeners and the host from within.
    for (size_t i = 0; i < specs.size(); ++i)
        setParameterValue(int(i), documentValue(specs[i], params));
    noteSoundLoaded();

    presetChangeBroadcaster.sendChangeMessage();
    return true;
}

void TonnixProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::String text = saveStateJson();
    destData.replaceAll(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void TonnixProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const char* bytes = static_cast<const char*>(data);
    std::size_t size = 0;
    if (bytes != nullptr && sizeInBytes > 0)
        size = std::size_t(sizeInBytes);
    else if (bytes != nullptr && sizeInBytes < 0)
        // Up to the first zero byte, but never further than the largest document accepted.
        size = std::size_t(std::find(bytes, bytes + tx::kMaxDocumentBytes + 1, '\0') - bytes);
    // Null or empty data arrives here with size 0 and is refused, which also leaves the undo
    // history untouched.
    if (!applyStateDocument(parseStateDocument(bytes, size)))
        return;
    const juce::MessageManager* messages = juce::MessageManager::getInstanceWithoutCreating();
    // Off the message thread the settling is deferred to that thread; without a message manager
    // there is nothing to defer to, so it runs at once.
    if (messages == nullptr || messages->isThisTheMessageThread())
        settleHostRestore();
    else
        hostRestoreSettler.triggerAsyncUpdate();
}

void TonnixProcessor::settleHostRestore()
{
    // Written into the tree now, the restored values cannot reach the history later through
    // the parameter tree's timer; whatever the history held belongs to the sound before.
    flushParametersToTree();
    undoManager.clearUndoHistory();
}

void TonnixProcessor::setParameterValue(int index, float value)
{
    juce::RangedAudioParameter* p = paramObjects[size_t(index)];
    const juce::NormalisableRange<float>& range = p->getNormalisableRange();
    const float normalised = range.convertTo0to1(range.snapToLegalValue(value));
    p->setValueNotifyingHost(std::isfinite(normalised) ? normalised : p->getDefaultValue());
}

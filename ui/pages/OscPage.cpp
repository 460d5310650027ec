/*
 * Builds the sections for three oscillators, sub, noise and two filters, binds their controls to
 * parameters by fixed index and places them. The index blocks follow one another without gaps, so
 * the position of each parameter in the table is a rule this code relies on. Layout writes the
 * section bounds, and painting draws the resulting panels once into an image that is reused until
 * size, scale or layout changes. Requests to edit a wavetable leave the page through one callback,
 * whether they come from a button or a double-click.
 */
#include "ui/pages/OscPage.h"

#include "ui/Knob.h"
#include "ui/Palette.h"

namespace ui
{
namespace
{
const char* const kWarpTooltip = "Warp: bend, sync or fold the wave, or modulate it from another oscillator (FM/AM/RM)";

// Creates the knobs in the order given and returns them as plain pointers for layoutRow. The
// vector does not own them.
std::vector<juce::Component*> knobRow(Page& page, std::initializer_list<std::pair<int, const char*>> knobs)
{
    std::vector<juce::Component*> row;
    for (const auto& [index, label] : knobs)
        row.push_back(page.addKnob(index, label));
    return row;
}
} // namespace

OscPage::OscPage(TonnixProcessor& owner, std::vector<Knob*>& knobList) : Page(owner, knobList)
{
    for (int o = 0; o < 3; ++o)
        buildOscillator(o);

    // Parameters 60 to 65 belong to the sub and 66 to 70 to the noise section, between the
    // oscillators' block that ends at 59 and the filters' that starts at 71.
    subSection = addSection("Sub", Palette::violet, 38.0f);
    subOn = addToggle(60);
    subShape = addCombo(61);
    subRoute = addCombo(65);
    subKnobs = knobRow(*this, {{62, "Octave"}, {63, "Level"}, {64, "Pan"}});

    noiseSection = addSection("Noise", Palette::violet, 38.0f);
    noiseOn = addToggle(66);
    noiseType = addCombo(67);
    noiseRoute = addCombo(70);
    noiseKnobs = knobRow(*this, {{68, "Level"}, {69, "Pan"}});

    for (int k = 0; k < 2; ++k)
        buildFilter(k);

    routingCombo = addCombo(4);
    routingCombo->setTooltip("Serial: Filter 1 feeds Filter 2. Parallel: both filters side by side");
}

OscPage::~OscPage() = default;

void OscPage::buildOscillator(int o)
{
    // Each oscillator has 17 parameters, starting at 9: 9 to 25 for A, 26 to 42 for B and 43 to 59
    // for C. Osc B's Level, for instance, is 15 + 17 = 32.
    const int m = 17 * o;
    OscControls& c = osc[size_t(o)];
    c.section = addSection("Osc " + juce::String::charToString(juce::juce_wchar('A' + o)), Palette::cyan, 38.0f);
    c.on = addToggle(9 + m);
    c.table = addCombo(10 + m);
    // Goes through editTable rather than capturing onEditTable, so a callback assigned after
    // construction is still found.
    c.edit = addButton("Edit", [this, o] { editTable(o); },
                       "Open the wavetable editor (or drop a WAV on the display)");
    c.route = addCombo(25 + m);
    c.route->setTooltip("Where this oscillator goes: Filter 1, Filter 2, both, or straight out");
    c.display = std::make_unique<WavetableDisplay>(processor, o);
    c.display->setTooltip("Drop a WAV here to import it as a wavetable. Double-click to edit.");
    c.display->onDoubleClick = [this, o] { editTable(o); };
    addAndMakeVisible(*c.display);
    c.row1 = knobRow(*this, {{11 + m, "Position"}, {15 + m, "Level"}, {16 + m, "Pan"}, {12 + m, "Octave"}, {13 + m, "Semi"}});
    c.row2 = knobRow(*this, {{14 + m, "Fine"}, {17 + m, "Unison"}, {18 + m, "Detune"}, {19 + m, "Width"}, {20 + m, "Phase"}});
    c.warp1 = addCombo(21 + m);
    c.warp1->setTooltip(kWarpTooltip);
    c.warp2 = addCombo(23 + m);
    c.warp2->setTooltip(kWarpTooltip);
    c.warp1Amount = addKnob(22 + m, "Warp 1");
    c.warp2Amount = addKnob(24 + m, "Warp 2");
}

void OscPage::buildFilter(int k)
{
    // Seven parameters per filter: 71 to 77 for the first and 78 to 84 for the second, whose
    // Cutoff is therefore 80.
    const int base = 71 + 7 * k;
    FilterControls& c = filters[size_t(k)];
    c.section = addSection("Filter " + juce::String(k + 1), Palette::violet, 38.0f);
    c.on = addToggle(base);
    c.type = addCombo(base + 1);
    c.display = std::make_unique<FilterDisplay>(processor, k);
    addAndMakeVisible(*c.display);
    c.row1 = knobRow(*this, {{base + 2, "Cutoff"}, {base + 3, "Reso"}, {base + 4, "Drive"}});
    c.row2 = knobRow(*this, {{base + 5, "Key"}, {base + 6, "Mix"}});
}

// Does nothing until an owner has set the callback; calling an empty std::function would throw.
void OscPage::editTable(int o)
{
    if (onEditTable)
        onEditTable(o);
}

void OscPage::paint(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt(float(getWidth()) * scale), h = juce::roundToInt(float(getHeight()) * scale);
    // An image needs at least one pixel each way, so a page without a size draws nothing.
    if (w <= 0 || h <= 0)
        return;
    // The image is made at physical pixels to stay sharp on scaled displays: a page 1000 wide at
    // scale 2 gets 2000 pixels, drawn back at half size. Page::paint runs only when it is rebuilt.
    if (panels.isNull() || panelsScale != scale || panels.getWidth() != w || panels.getHeight() != h)
    {
        panels = juce::Image(juce::Image::ARGB, w, h, true);
        juce::Graphics pg(panels);
        pg.addTransform(juce::AffineTransform::scale(scale));
        Page::paint(pg);
        panelsScale = scale;
    }
    g.drawImageTransformed(panels, juce::AffineTransform::scale(1.0f / scale));
}

void OscPage::resized()
{
    // The image shows the sections at their old bounds, so it is dropped whenever they are laid
    // out again.
    panels = {};
    for (int o = 0; o < 3; ++o)
        layOutOscillator(o);
    const int h = getHeight();
    section(subSection).bounds = {0, 328, 196, h - 328};
    subOn->setBounds(8, 335, 24, 24);
    subRoute->setBounds(112, 336, 76, 22);
    subShape->setBounds(12, 372, 172, 22);
    layoutRow(subKnobs, {6, 412, 184, 72});
    section(noiseSection).bounds = {204, 328, 196, h - 328};
    noiseOn->setBounds(212, 335, 24, 24);
    noiseRoute->setBounds(316, 336, 76, 22);
    noiseType->setBounds(216, 372, 172, 22);
    layoutRow(noiseKnobs, {234, 412, 136, 72});
    for (int k = 0; k < 2; ++k)
        layOutFilter(k);
    // The routing box sits in Filter 2's header, so its place can be read only after layOutFilter
    // has set that section's bounds.
    const auto& f2 = section(filters[1].section).bounds;
    routingCombo->setBounds(f2.getX() + 112, f2.getY() + 8, 92, 22);
}

void OscPage::layOutOscillator(int o)
{
    OscControls& c = osc[size_t(o)];
    // Three columns with two gaps of 12: a page 1104 wide gives b = 360 and columns at 0, 372 and
    // 744.
    const int b = (getWidth() - 24) / 3;
    const int x = o * (b + 12);
    section(c.section).bounds = {x, 0, b, 316};
    c.on->setBounds(x + 8, 7, 24, 24);
    c.table->setBounds(x + 96, 8, 118, 22);
    c.edit->setBounds(x + 218, 8, 46, 22);
    c.route->setBounds(x + b - 84, 8, 76, 22);
    c.display->setBounds(x + 10, 36, b - 20, 92);
    layoutRow(c.row1, {x + 6, 130, b - 12, 60});
    layoutRow(c.row2, {x + 6, 190, b - 12, 60});
    // Each half holds a warp box and its knob. With b = 360, d is 170: the first box spans x + 10
    // to x + 116, its knob x + 118 to x + 176, and the second box starts at x + 180.
    const int d = (b - 20) / 2;
    c.warp1->setBounds(x + 10, 270, d - 64, 22);
    c.warp2->setBounds(x + 10 + d, 270, d - 64, 22);
    c.warp1Amount->setBounds(x + d - 52, 252, 58, 60);
    c.warp2Amount->setBounds(x + 2 * d - 52, 252, 58, 60);
}

void OscPage::layOutFilter(int k)
{
    FilterControls& c = filters[size_t(k)];
    const int h = getHeight();
    // The filters share what is right of the sub and noise sections: 408 before them and a gap of
    // 8 between, hence 416. At 1104 wide each gets 344.
    const int f = (getWidth() - 416) / 2;
    const int x = 408 + k * (f + 8);
    section(c.section).bounds = {x, 328, f, h - 328};
    c.on->setBounds(x + 8, 335, 24, 24);
    c.type->setBounds(x + f - 132, 336, 124, 22);
    c.display->setBounds(x + 10, 364, 172, h - 374);
    layoutRow(c.row1, {x + 188, 362, f - 196, 72});
    // The second row has two knobs against three above, so it takes two thirds of the width and is
    // moved in by a sixth to stay centred. For f = 344 that is 98 of 148 pixels, starting 24
    // further right.
    layoutRow(c.row2, {x + 188 + (f - 196) / 6, 436, (2 * f - 392) / 3, 72});
}
} // namespace ui

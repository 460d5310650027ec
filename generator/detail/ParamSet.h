#pragma once

#include "generator/Generator.h"
#include "generator/detail/Profiles.h"
#include "params/Limits.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tx::gen
{
// A modulation route of a macro: destination parameter id and amount.
using MacroRoute = std::pair<const char*, double>;

// The working parameter set a builder fills. Builders never spell parameter ids: they
// call one writer per block, each writing all of its ids every time, in a fixed order.
struct P
{
    std::map<std::string, ParamValue> values;   // byte-wise id order
    int modCount = 0;                           // modulation slots used, 0..kNumModSlots
    std::array<std::string, kNumMacros> macroNames;   // empty while a macro is unnamed

    // Insert or replace.
    P& set(const std::string& id, ParamValue value);
    // The stored number, or fallback when the id is absent or holds a choice id.
    double number(const std::string& id, double fallback) const;
    // True only for a stored number above 0.5.
    bool isOn(const std::string& id) const;

    // Next free slot; the amount kept to four decimals. Nothing happens when all 32 are used.
    P& addModRoute(const std::string& source, const std::string& destination, double amount);
    // Names macro n (1..4), writes its value and routes it to each destination in order.
    P& setMacro(int n, const std::string& name, double value, const std::vector<MacroRoute>& routes);
    // Bright (cutoff), Morph (a chosen destination) and Width (oscillator A detune).
    P& addStandardMacros(double brightAmount, const char* morphDestination, double morphAmount);
    // Names macro 4 after the effects that are on ("Space" or "Dirt") when nothing named it.
    void addAutoMacros();

    // Writers, one per block. A null division leaves the LFO free-running.
    P& setOscillator(int index, const char* table, double pos, int oct, double semi, double fine,
                     double level, double pan, int unison, double detune, double width, double randPhase);
    P& setFilter(const char* type, double cutoff, double reso, double drive, double keytrack, double mix);
    P& setEnvelope(int n, double attack, double decay, double sustain, double release, double curve);
    P& setLfo(int n, const char* shape, double rate, int retrig, const char* division);
    P& setVoiceMode(const char* mode, double glide);
    P& setChorus(double mix, double depth, double rate);
    P& setDistortion(const char* mode, double drive, double mix, double tone);
    P& setDelay(double mix, const char* division, double feedback, double tone, int pingpong);
    P& setEq(double low);
    P& setFlanger(double mix, double feedback, double rate);
    P& setFracture(const char* grid, const char* repeat, double chance, double reverse, double pitch);
    P& setHyper(double mix, double detune, double size);
    P& setCompressor(double amount, double mix);
    P& setPhaser(double mix, double depth, double rate, double feedback);
    P& setResonator(double mix, double decay, double bright, double spread, const char* octave);
    P& setReverb(double mix, double decay, double size, double damp, double predelay);
};

// A modulation amount kept to four decimals: the nearest whole number to amount x 10000,
// halves away from zero, over 10000. A non-finite amount becomes 0.
double roundModAmount(double amount);

// cutoff x 2^(0.5 - 1.5 x darkness), but never below 80 Hz.
double darkCutoff(const Profile& profile, double cutoff);

// The tempo division id closest, on a log scale, to one cycle of an LFO at rate Hz.
const char* nearestDivision(double rate, double bpm);
} // namespace tx::gen

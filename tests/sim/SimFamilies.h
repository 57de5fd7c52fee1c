#pragma once
// Live readings of the families whose answers the simulator builds here:
// the KDX 9200 group (KDX 9200 from release 5.00, KDX 9201, KDX 9300,
// KDX 7110, KDX 7300, KDX 7140S), the KDX 9200 before release 5.00, the
// KDX 500 family (KDX 500, RZV 514, KDX 530), the HVL 7100, the HVL 2400 and the small
// models' reading chain (KDX 58X, KDX 50, HVL 500, KDX 40, HVL 400). Each answer is the instrument's native fixed-width layout.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

// The model family a serial number names, as far as these readings care.
enum class ReadingFamily {
    Other, Kdx9200Group, Kdx9200Old, Kdx500, Hvl7100, Hvl2400, Kdx50, Kdx58x, Kdx40, Kdx520, Kdx526
};

ReadingFamily ReadingFamilyOf(const std::string& serial, const std::string& release);

// The model name a serial number gives (with the release for the "W" models).
std::string SimModelName(const std::string& serial, const std::string& release);

// A model the simulator plays, with a serial number and release that play it.
struct SimModel {
    const char* model;
    const char* serial;
    const char* release;
};
const std::vector<SimModel>& SimModels();

// What an instrument of a family has besides its readings, when the command
// line says nothing else: its type text, its memory size in the
// configuration answer, how many records its RAM areas hold, and whether it
// keeps a min/max archive or memory areas of daily records.
struct FamilyInstrument {
    std::string typeText;
    std::string ramKey; // e.g. ";RAM=0128"; empty: no RAM reported
    int ramRecords = 0;
    bool archive = false;
    bool areaRecords = false;
};
FamilyInstrument FamilyDefaults(const std::string& serial, const std::string& release);

// The setup registers a family starts with: those its read sequence asks
// for one by one; empty for the families that start from the common image.
std::string FamilySetupImage(const std::string& serial, const std::string& release);

// The keys a family adds to the configuration answer ("R7F.001"): the
// KDX 526 family from release 2.00 keeps its time bands as the five-band
// calendar ("TOU=5"). Empty for the others.
std::string FamilyConfigurationKeys(const std::string& serial, const std::string& release);

// The answer of one readings command of those families; nothing for a
// command that is no readings read of the serial's family. wiring is the
// setup register 7F of the small models (its character 1 "1" selects their
// second wiring, which changes the readings layout), and register 90 of the
// HVL 2400 (its lines' current-input coefficients). values gives the
// readings at the moment (called once per answer that needs them).
std::optional<std::string> FamilyReadings(const std::string& serial, const std::string& release,
    const std::string& wiring, const std::string& command, const std::function<std::map<int, double>()>& values);

} // namespace korvane::sim

#include "SimFamilies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace korvane::sim {

namespace {

// A field of w characters: the number right-aligned, with a sign when
// signed, and the blank unit prefix as its last character.
std::string Field(const std::map<int, double>& values, int code, int width, int decimals, bool sign)
{
    const auto it = values.find(code);
    const double value = it == values.end() ? 0.0 : it->second;
    char text[64];
    std::snprintf(text, sizeof text, sign ? "%+*.*f" : "%*.*f", width - 1, decimals, value);
    std::string field(text);
    if (field.size() > static_cast<size_t>(width - 1))
        field.resize(static_cast<size_t>(width - 1));
    return field + " ";
}

struct Group {
    std::initializer_list<int> codes;
    int width;
    int decimals;
    bool sign;
};

std::string Layout(const std::map<int, double>& values, std::initializer_list<Group> groups)
{
    std::string text;
    for (const Group& group : groups)
        for (int code : group.codes)
            text += Field(values, code, group.width, group.decimals, group.sign);
    return text;
}

// The phase-sequence field: the instrument's "x" and three phase digits.
const char* const kPhaseField = "x123  ";

// The KDX 9200 group's answer without memory fields: power fields 7 wide,
// no analog inputs and no leakage field (358 characters).
std::string Kdx9200GroupReadings(const std::map<int, double>& values)
{
    return Layout(values, {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 7, 1, false}, {{48, 49, 50}, 7, 1, false},
                              {{59}, 7, 3, false}, {{11, 12, 13, 14}, 7, 3, true}, {{51, 52, 53, 54}, 7, 3, true},
                              {{15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, 7, 1, true},
                              {{27, 28, 30, 60, 29, 55, 56, 61}, 9, 1, false}, {{31, 32, 33, 34}, 7, 2, false},
                              {{35}, 7, 1, false}}) +
           kPhaseField;
}

// The HVL 7100 answer with power fields 7 wide and without the unbalance
// group (310 characters).
std::string Hvl7100Readings(const std::map<int, double>& values)
{
    return Layout(values, {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 7, 1, false}, {{11, 12, 13, 14}, 7, 3, true},
                              {{15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, 7, 1, true},
                              {{27, 28}, 11, 1, false}, {{31}, 7, 2, false}, {{35}, 7, 1, false},
                              {{36}, 7, 1, false}}) +
           kPhaseField + Layout(values, {{{63}, 6, 1, false}, {{29, 30, 55, 56, 60, 61}, 11, 1, false}});
}

// The KDX 9200 before release 5.00 answers "R40" in the old fixed layout:
// 36 fields of 7 characters but 9 for the energies, then the status
// (266 characters).
std::string Kdx9200OldReadings(const std::map<int, double>& values)
{
    return Layout(values, {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 7, 1, false}, {{11, 12, 13, 14}, 7, 3, true},
                              {{15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, 7, 1, true},
                              {{27, 28, 29, 30}, 9, 1, false}, {{31}, 7, 2, false}, {{32, 33, 34, 35}, 7, 1, false}}) +
           "000000";
}

// The KDX 500 family's answer in its short layout with the extra group,
// and the phase-sequence and temperature fields from release 3.00 on
// (267 characters, 279 with them).
std::string Kdx500Readings(const std::map<int, double>& values, bool releaseGroup)
{
    std::string text = Layout(values, {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 7, 1, false},
                                          {{11, 12, 13, 14}, 7, 3, true},
                                          {{15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, 7, 1, true},
                                          {{27, 28}, 11, 1, false}, {{31}, 7, 2, false}, {{35, 36}, 7, 1, false}});
    if (releaseGroup)
        text += kPhaseField + Layout(values, {{{63}, 6, 1, false}});
    return text + Layout(values, {{{90, 91, 92, 93, 94}, 7, 2, false}});
}

// The HVL 2400 writes its fields zero-filled, a fixed number of digits
// whatever the value; a run repeats the reading once per line or order.
std::string ZeroFilledRun(const std::map<int, double>& values, int code, int count, int width, int decimals, bool sign)
{
    const auto it = values.find(code);
    const double value = it == values.end() ? 0.0 : it->second;
    char text[64];
    std::snprintf(text, sizeof text, sign ? "%+0*.*f" : "%0*.*f", width - 1, decimals, value);
    std::string field(text);
    field.resize(static_cast<size_t>(width - 1), '0');
    field += ' ';
    std::string run;
    for (int i = 0; i < count; ++i)
        run += field;
    return run;
}

// One zero-filled field.
std::string ZeroFilled(double value, int width, int decimals, bool sign)
{
    std::map<int, double> one {{0, value}};
    return ZeroFilledRun(one, 0, 1, width, decimals, sign);
}

// A 9-character counter field in kWh: eight characters with three decimals
// and the prefix letter k.
std::string KiloField(double kilo)
{
    char text[64];
    std::snprintf(text, sizeof text, "%08.3f", kilo);
    std::string field(text);
    field.resize(8, '0');
    return field + 'k';
}

// The HVL 2400 answer to "R40" with power and harmonic fields 8 wide
// (1784 characters). Voltages carry hundredths, as its min/max archive
// counts them. Its twelve lines measure the played phases in turn (line j
// on phase j mod 3) through their own current-input coefficients
// (register 90: line j's current is the phase current times its
// coefficient), and the four blocks A..D each gather three lines in turn.
std::string Hvl2400Readings(const std::map<int, double>& values, const std::string& coefficients)
{
    constexpr int n = 8;
    auto get = [&values](int code) {
        const auto it = values.find(code);
        return it == values.end() ? 0.0 : it->second;
    };
    double factor[12];
    for (int j = 0; j < 12; ++j) {
        const size_t at = static_cast<size_t>(5 * j);
        const double k = at < coefficients.size() ? std::atof(coefficients.c_str() + at) : 0.0;
        factor[j] = k > 0.0 ? k : 1.0;
    }
    double current[12], pf[12], s[12], p[12], q[12];
    double blockCurrent[4] = {}, blockS[4] = {}, blockP[4] = {}, blockQ[4] = {};
    for (int j = 0; j < 12; ++j) {
        const int phase = j % 3;
        current[j] = get(8 + phase) * factor[j];
        pf[j] = get(12 + phase);
        s[j] = get(1 + phase) * current[j];
        p[j] = s[j] * pf[j];
        q[j] = s[j] * std::sqrt(std::max(0.0, 1.0 - pf[j] * pf[j]));
        blockCurrent[j / 3] += current[j];
        blockS[j / 3] += s[j];
        blockP[j / 3] += p[j];
        blockQ[j / 3] += q[j];
    }
    std::string text;
    for (int code = 0; code <= 6; ++code)
        text += ZeroFilledRun(values, code, 1, 7, 2, false);
    for (int b = 0; b < 4; ++b)
        text += ZeroFilled(blockCurrent[b], 7, 3, false);
    for (int j = 0; j < 12; ++j)
        text += ZeroFilled(current[j], 7, 3, false);
    for (int b = 0; b < 4; ++b)
        text += ZeroFilled(blockS[b] > 0 ? blockP[b] / blockS[b] : 1.0, 7, 3, true);
    for (int j = 0; j < 12; ++j)
        text += ZeroFilled(pf[j], 7, 3, true);
    const double* lines[] = {s, p, q};
    const double* blocks[] = {blockS, blockP, blockQ};
    for (int g = 0; g < 3; ++g) {
        for (int b = 0; b < 4; ++b)
            text += ZeroFilled(blocks[g][b], n, 1, true);
        for (int j = 0; j < 12; ++j)
            text += ZeroFilled(lines[g][j], n, 1, true);
    }
    // Each counter: the twelve lines first, then the blocks A..D, in kWh.
    // A line counts what its phase counted through its coefficient, so it
    // rises at the rate of the line's own power; a block adds up its three
    // lines as shown. Counters without phase counters split evenly.
    const std::map<int, std::array<int, 3>> phaseCounters = {{42, {65, 66, 67}}, {43, {73, 74, 75}}};
    for (int code : {46, 47, 42, 43, 45, 44}) {
        const auto phases = phaseCounters.find(code);
        double lineEnergy[12], blockEnergy[4] = {};
        for (int j = 0; j < 12; ++j) {
            const double phase = phases == phaseCounters.end() ? get(code) / 3.0 : get(phases->second[j % 3]);
            lineEnergy[j] = std::round(phase * factor[j]) / 1000.0;
            blockEnergy[j / 3] += lineEnergy[j];
        }
        for (double e : lineEnergy)
            text += KiloField(e);
        for (double e : blockEnergy)
            text += KiloField(e);
    }
    text += ZeroFilledRun(values, 31, 1, 7, 2, false);
    // Demands follow the present power and current of each line and block:
    // the twelve lines first, then the blocks A..D.
    for (int j = 0; j < 12; ++j)
        text += ZeroFilled(p[j], n, 1, false);
    for (int b = 0; b < 4; ++b)
        text += ZeroFilled(blockP[b], n, 1, false);
    for (int j = 0; j < 12; ++j)
        text += ZeroFilled(current[j], n, 1, false);
    for (int b = 0; b < 4; ++b)
        text += ZeroFilled(blockCurrent[b] / 3.0, n, 1, false);
    return text;
}

bool In(char c, const char* set)
{
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// KDX 50 and HVL 500 from release 1.14 with a B in the release: one more
// read in the chain and four more energy fields.
bool SmallWithExtraEnergies(const std::string& serial, const std::string& release)
{
    const bool kdx50 = serial[0] == 'Q' && !In(serial[3], "ILJM");
    const bool hvl500 = serial[0] == 'F' && !In(serial[3], "13");
    return (kdx50 || hvl500) && std::atof(release.c_str()) >= 1.14 && release.find('B') != std::string::npos;
}

enum class SmallLayout { ThreePhase, SinglePhase, ThreePhaseNoNeutral };

// The joined payload of the small models' chain: three-phase with neutral
// (310 characters, 354 with the extra energies), single-phase (149, 193)
// or three-phase without neutral (328).
std::string SmallReadings(const std::map<int, double>& values, SmallLayout layout, bool extraEnergies)
{
    const Group energies {{64, 68, 72, 76}, 11, 1, false};
    const std::string extra = extraEnergies ? Layout(values, {{{83, 84, 85, 86}, 11, 1, false}}) : std::string();
    switch (layout) {
    case SmallLayout::SinglePhase:
        return Layout(values, {{{0, 7, 11, 15, 19, 23, 31, 63}, 7, 2, false}, energies}) + extra +
               Layout(values, {{{82, 93, 81, 94, 35, 80, 36}, 7, 1, false}});
    case SmallLayout::ThreePhaseNoNeutral:
        return Layout(values, {{{0, 1, 2}, 7, 1, false}, {{7, 8, 9}, 7, 3, false}, {{11, 12, 13}, 7, 3, true},
                                  {{15, 16, 17}, 7, 1, true}, {{19, 20, 21}, 7, 1, true}, {{23, 24, 25}, 7, 1, true},
                                  energies, {{65, 69, 73, 77}, 11, 1, false}, {{66, 70, 74, 78}, 11, 1, false},
                                  {{90, 91}, 7, 2, false}, {{93, 81, 94, 35, 80, 36, 31, 63}, 7, 1, false}});
    case SmallLayout::ThreePhase:
        break;
    }
    return Layout(values, {{{0, 1, 2, 3, 4, 5, 6}, 7, 1, false}, {{7, 8, 9, 10}, 7, 3, false},
                              {{11, 12, 13, 14}, 7, 3, true}, {{15, 16, 17, 18, 19, 20, 21, 22}, 7, 1, true},
                              {{23, 24, 25, 26}, 7, 1, true}, {{31, 63}, 7, 2, false}, energies}) +
           extra + Layout(values, {{{90, 91, 92, 93}, 7, 2, false}, {{81, 94, 35, 80, 36}, 7, 1, false}});
}

// The answer to one read of the small models' chain: each read carries its
// share of the joined payload, in order.
std::optional<std::string> SmallChainPart(ReadingFamily family, bool extra, const std::string& wiring,
    const std::string& command, const std::function<std::map<int, double>()>& values)
{
    int part = -1;
    int parts = 0;
    for (const char* read : {"R00", "R06", "R18", "R28", "R30", "R31", "R61"}) {
        if (!extra && std::string(read) == "R31")
            continue;
        if (command == read)
            part = parts;
        ++parts;
    }
    if (part < 0)
        return std::nullopt;
    const bool second = wiring.size() == 4 && wiring[1] == '1';
    SmallLayout layout = SmallLayout::ThreePhase;
    if (family == ReadingFamily::Kdx40)
        layout = second ? SmallLayout::SinglePhase : SmallLayout::ThreePhaseNoNeutral;
    else if (family == ReadingFamily::Kdx50 && second)
        layout = SmallLayout::SinglePhase;
    const std::string all = SmallReadings(values(), layout, extra);
    const size_t share = (all.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
    return all.substr(std::min(all.size(), share * static_cast<size_t>(part)), share);
}

// The extra pages of the KDX 520 and KDX 526 families.
std::optional<std::string> Kdx52xPage(bool kdx526, double release, const std::string& command,
    const std::function<std::map<int, double>()>& values)
{
    if (command == "R3D.02" && kdx526)
        return Layout(values(), {{{228, 231, 229, 232, 230, 233, 222, 225, 223, 226, 224, 227}, 7, 1, false}});
    if (command == "R3D.03")
        return Layout(values(), {{{241, 242, 243, 238, 239}, 7, 1, false}, {{247, 248, 249, 250}, kdx526 ? 11 : 9, 1, false}});
    if (command == "R64.0") {
        std::initializer_list<int> codes = {35, 80, 36, 95, 96, 97, 240, 244, 245, 246};
        std::string text = Layout(values(), {{codes, 7, 1, false}});
        if (!kdx526 && release >= 2.1)
            text += Layout(values(), {{{251}, 7, 1, false}});
        return text;
    }
    if (command == "R3D.04" && kdx526)
        return Layout(values(), {{{257, 258, 259}, 7, 1, false}});
    if (command == "R3F" && !kdx526)
        return Layout(values(), {{{57, 58, 87, 88}, 10, 1, false}});
    return std::nullopt;
}

} // namespace

ReadingFamily ReadingFamilyOf(const std::string& serial, const std::string& release)
{
    if (serial.size() < 5)
        return ReadingFamily::Other;
    const char l0 = serial[0];
    const char l3 = serial[3];
    const double number = std::atof(release.c_str());
    // The KDX 9200 below release 5.00 polls the old family's read instead.
    if ((l0 == 'P' && In(l3, "IKL")) || (l0 == 'N' && l3 == 'I'))
        return ReadingFamily::Kdx520;
    if ((l0 == 'R' && (serial[4] == 'D' || In(l3, "IKL"))) || (l0 == 'Z' && In(l3, "IL")) || (l0 == 'Q' && In(l3, "ILJM")) ||
        (l0 == 'D' && l3 == 'I'))
        return ReadingFamily::Kdx526;
    if ((l0 == 'W' && (l3 == 'H' || number >= 5.0)) || (l0 == 'Z' && !In(l3, "IL")))
        return ReadingFamily::Kdx9200Group;
    if (l0 == 'W')
        return ReadingFamily::Kdx9200Old;
    if (l0 == 'P' || l0 == 'E' || l0 == 'N')
        return ReadingFamily::Kdx500;
    if (l0 == 'D' && l3 != 'I')
        return ReadingFamily::Hvl7100;
    if (l0 == 'K')
        return ReadingFamily::Hvl2400;
    if (l0 == 'J')
        return ReadingFamily::Kdx58x;
    if ((l0 == 'Q' && !In(l3, "ILJM")) || (l0 == 'F' && !In(l3, "13")))
        return ReadingFamily::Kdx50;
    if (l0 == 'R' && serial[4] != 'D' && !In(l3, "IKL"))
        return ReadingFamily::Kdx40;
    return ReadingFamily::Other;
}

std::string SimModelName(const std::string& serial, const std::string& release)
{
    if (serial.size() < 5)
        return std::string();
    const char l0 = serial[0];
    const char l3 = serial[3];
    switch (l0) {
    case 'D': return l3 == 'I' ? "RZV 6040" : "HVL 7100";
    case 'E': return "RZV 514";
    case 'F': return In(l3, "13") ? "RZV 430" : "HVL 500";
    // The letter family's Modbus-only models.
    case 'I': return l3 == 'W' ? "KDX 505" : l3 == 'Y' ? "KDX 507" : "KDX 504";
    case 'J': return "KDX 58X";
    case 'K': return "HVL 2400";
    case 'N': return l3 == 'I' ? "KDX 7160" : "KDX 530";
    case 'P': return In(l3, "IKL") ? "KDX 520" : "KDX 500";
    case 'Q': return In(l3, "IL") ? "KDX 481" : In(l3, "JM") ? "RZV 6040" : "KDX 50";
    case 'R': return serial[4] == 'D' || In(l3, "IKL") ? "KDX 526" : "KDX 40";
    case 'T': return "KDX 8400";
    case 'W': return l3 == 'H' ? "KDX 9300" : std::atof(release.c_str()) >= 5.0 ? "KDX 9201" : "KDX 9200";
    case 'Z': return In(l3, "IL") ? "KDX 7140" : l3 == 'H' ? "KDX 7300" : l3 == 'J' ? "KDX 7140S" : "KDX 7110";
    default: return std::string();
    }
}

const std::vector<SimModel>& SimModels()
{
    static const std::vector<SimModel> kModels = {
        {"KDX 9300", "WXAH00123", "2.00"},
        {"KDX 520", "PXXI12345", "1.00"},
        {"KDX 526", "RXXI12345", "2.00"},
        {"HVL 7100", "DXXA12345", "2.00"},
        {"HVL 2400", "KXXA12345", "1.11"},
        {"KDX 8400", "TXA000123", "2.15"},
        {"KDX 9201", "WXAA00123", "5.30"},
        {"KDX 9200", "WXAA00123", "4.00"},
        {"KDX 7110", "ZXAA00123", "2.00"},
        {"KDX 7300", "ZXAH00123", "2.00"},
        {"KDX 7140S", "ZXAJ00123", "2.00"},
        {"KDX 7140", "ZXAI00123", "2.00"},
        {"KDX 7160", "NXXI12345", "1.00"},
        {"KDX 481", "QXXI12345", "1.10"},
        {"RZV 6040", "QXXJ12345", "1.10"},
        {"KDX 500", "PXXA12345", "3.00"},
        {"KDX 530", "NXXA12345", "3.00"},
        {"RZV 514", "EXXA12345", "2.00"},
        {"KDX 58X", "JXXA12345", "1.00"},
        {"KDX 50", "QXXA12345", "1.00"},
        {"HVL 500", "FXXA12345", "1.00"},
        {"KDX 40", "RXXA12345", "1.00"},
        {"KDX 505", "IAAW00001", "1.10"},
        {"KDX 504", "I00Z12345", "1.00"},
    };
    return kModels;
}

FamilyInstrument FamilyDefaults(const std::string& serial, const std::string& release)
{
    FamilyInstrument family;
    family.typeText = SimModelName(serial, release);
    switch (ReadingFamilyOf(serial, release)) {
    case ReadingFamily::Kdx9200Group:
    case ReadingFamily::Kdx9200Old:
    case ReadingFamily::Hvl7100:
        family.ramKey = ";RAM=0128";
        family.ramRecords = 20;
        break;
    case ReadingFamily::Hvl2400:
        family.archive = true;
        break;
    case ReadingFamily::Kdx520:
    case ReadingFamily::Kdx526:
        family.ramKey = ";RAM=0128";
        family.areaRecords = true;
        break;
    case ReadingFamily::Other:
        if (!serial.empty() && serial[0] == 'T') {
            family.ramKey = ";RAM=0256";
            family.ramRecords = 20;
        }
        break;
    default:
        break;
    }
    return family;
}

std::string FamilySetupImage(const std::string& serial, const std::string& release)
{
    switch (ReadingFamilyOf(serial, release)) {
    case ReadingFamily::Kdx50:
    case ReadingFamily::Kdx58x:
    case ReadingFamily::Kdx40:
        // Port, address, transformer ratios, integration time, current full
        // scale, and no outputs on the first wiring.
        return "W80=9600,N,8,1;W84=01;W90=0100.00;W92=0001.00;W98=15;WDB=01;W7F=0000";
    case ReadingFamily::Hvl7100:
        // One-way counters, six of them.
        return "W80=9600,N,8,1;W84=01;W90=0100;WAB=00;WAC=06";
    case ReadingFamily::Kdx9200Group:
        // The KDX 9300: port (its rate in five digits), power digits,
        // address, both inputs direct (their transformer parts as the
        // instrument keeps them), integration time, light-on time,
        // synchronisation (50.00 Hz), wiring, counter mode and language;
        // from release 2.00 also the leakage full scale, the demand and
        // integration sources and the date and time formats.
        if (serial.size() > 3 && serial[3] == 'H' && serial[0] == 'W') {
            std::string image = "W80=09600,N,8,1;W82=5;W84=01;W90=00:00,0000/00:01,0001/01:02,0001/01:03,0700/00;"
                                "W92=00:00,000.00k/000:01,001.00k/100;W98=15;W9B=060;W9C=0,50.00;WDA=04;WDC=00;WDE=00";
            if (std::atof(release.c_str()) >= 2.0)
                image += ";WC5=00;WD6=0;WD7=0;WD8=0,0";
            return image;
        }
        // The others of the group: port, address, integration time and
        // display light-on time.
        return "W80=09600,N,8,1;W84=01;W98=15;W9B=060";
    case ReadingFamily::Kdx520:
        // Port, address, transformer ratios, wiring (code 3: three phases,
        // four wires on the older releases), current full scale and
        // integration time.
        return "W80=9600,N,8,1;W84=01;W90=0100;W92=0001.000;WDA=03;WDB=01;W98=15";
    case ReadingFamily::Kdx526:
        // From release 2.00 the synchronisation value has three digits and
        // one decimal: 50.0 Hz; those releases add the integration-period
        // source and the date and time formats.
        if (std::atof(release.c_str()) >= 2.0)
            return "W80=9600,N,8,1;W84=01;W90=0100;W92=0001.000;W9B=060;W9C=0,0500;WDA=04;WDE=00;WDB=01;W98=15;"
                   "WD7=0;WD8=0,0";
        return "W80=9600,N,8,1;W84=01;W90=0100;W92=0001.000;W9B=060;WDA=04;WDE=00;WDB=01;W98=15";
    case ReadingFamily::Hvl2400:
        // Port, power digits, address, the twelve current-input
        // coefficients, the voltage one and the synchronisation (50.00 Hz).
        return "W80=9600,N,8,1;W82=5;W84=01;W90=0001,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012;"
               "W92=0001;W9C=0,5000";
    case ReadingFamily::Other:
        // The KDX 8400: port (its rate in five digits), address, ratios,
        // light-on time, wiring, display language and integration time.
        if (!serial.empty() && serial[0] == 'T')
            return "W80=09600,N,8,1;W84=01;W90=0100;W92=00001;W9B=060;WDA=04;WDE=00;W98=15";
        return std::string();
    default:
        return std::string();
    }
}

std::string FamilyConfigurationKeys(const std::string& serial, const std::string& release)
{
    if (ReadingFamilyOf(serial, release) == ReadingFamily::Kdx526 && std::atof(release.c_str()) >= 2.0)
        return ";TOU=5";
    return std::string();
}

std::optional<std::string> FamilyReadings(const std::string& serial, const std::string& release,
    const std::string& wiring, const std::string& command, const std::function<std::map<int, double>()>& values)
{
    const ReadingFamily family = ReadingFamilyOf(serial, release);
    const char l0 = serial.empty() ? ' ' : serial[0];
    switch (family) {
    case ReadingFamily::Kdx9200Group:
        // From release 2.10 the program asks "R3D.01" (the KDX 9201).
        if (command == "R3D" || command == "R3D.01")
            return Kdx9200GroupReadings(values());
        // The extra pages of the KDX 9300, KDX 7300 and KDX 7140S.
        if (command == "R3D.02")
            return Layout(values(), {{{228, 231, 229, 232, 230, 233, 222, 225, 223, 226, 224, 227}, 7, 1, false}});
        if (command == "R3D.03")
            return Layout(values(), {{{241, 242, 243, 238, 239}, 7, 1, false}, {{247, 248, 249, 250}, 9, 1, false}});
        return std::nullopt;
    case ReadingFamily::Hvl7100:
        if (command == "R3D")
            return Hvl7100Readings(values());
        return std::nullopt;
    case ReadingFamily::Hvl2400:
        if (command == "R40")
            return Hvl2400Readings(values(), wiring);
        return std::nullopt;
    case ReadingFamily::Kdx9200Old:
        if (command == "R40")
            return Kdx9200OldReadings(values());
        return std::nullopt;
    case ReadingFamily::Kdx500:
        // From release 3.00 the KDX 500 and KDX 530 are polled with "R3D"
        // and add the phase-sequence and temperature fields.
        if (command == "R3E" || command == "R3D")
            return Kdx500Readings(values(), l0 != 'E' && std::atof(release.c_str()) >= 3.0);
        return std::nullopt;
    case ReadingFamily::Kdx50:
    case ReadingFamily::Kdx58x:
    case ReadingFamily::Kdx40:
        return SmallChainPart(family, family == ReadingFamily::Kdx50 && SmallWithExtraEnergies(serial, release),
            wiring, command, values);
    case ReadingFamily::Kdx520:
    case ReadingFamily::Kdx526:
        return Kdx52xPage(family == ReadingFamily::Kdx526, std::atof(release.c_str()), command, values);
    case ReadingFamily::Other:
        break;
    }
    return std::nullopt;
}

} // namespace korvane::sim

#pragma once
// The line model: the program's engine (link state machine, frame scanner,
// copy rule, dispatch, jobs and download chains, with a headless frame in
// place of the windows) and the simulator's instrument in one process,
// joined by a ModelLine on a virtual clock. A plan names a family, a chain
// and a fault plan; its outcome (settings stored, writes that reached the
// instrument, tables written, what the user was told) is compared with the
// same work on a clean line.
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ModelLine.h"

namespace korvane::linemodel {

struct Family {
    const char* name;
    const char* serial;
    const char* release;
    const char* modbus; // "", "rtu" or "ascii"
    // What the instrument keeps beyond its family's defaults: "files" a
    // directory of recording files (memory letter D), "map" the daily
    // periods and month map instead of the five-band calendar, "demo" the
    // demo's own memory (only its energy and harmonics areas in use).
    // Shapes of a variant (see Variant): "field7f" register 7F read back in
    // a blank-filled field of eight, "blank-fill" schedule day records
    // filled with blanks, "empty-block" the samples' several-record read
    // ending with a block of no records.
    const char* keeps = "";
};
const std::vector<Family>& Families();
// A family or a variant.
const Family* FamilyByName(const std::string& name);

// Each chain is started as the user starts it: the same entry the menu,
// the command panel or the dialog uses, through the headless frame.
enum class Chain {
    Connect,     // identification and setup read
    Poll,        // then polling
    Write,       // one setup write and the read after it
    SendAll,     // "Send all" with nothing typed
    Clock,       // "Send date and time"
    RamEnergy,   // RAM memory downloads (the RAM download dialog's four areas)
    RamHarmonics,
    RamArchive,  // the min/max archive (hexadecimal, fixed-width or streamed)
    RamSamples,  // the sampled variables (header, records, blocks of records)
    AreaEnergy,  // the memory areas of the KDX 520/526 families, by kind
    AreaMinAvgMax,
    AreaEvents,
    AreaWave,
    Files,       // the recording files: directory, setups, every file downloaded
    TimeBands,   // the command panel's time-band read (periods, holidays, schedule)
    TimeBandsSend, // then the editor's send of what it read
    DownloadAgain, // one memory downloaded twice in one program (AgainOf), each table to its own folder
};
const char* ChainName(Chain chain);

// A variant of a family: the same instrument giving answers of a shape its
// handler's read takes that the family's own answers never show, and the
// chains where that answer comes (CI runs those; longer runs every chain).
struct Variant {
    Family family;
    const char* base; // the family it varies: its seeds and what is held back of it
    std::vector<Chain> chains;
};
const std::vector<Variant>& Variants();

bool ChainByName(const std::string& name, Chain* out);
// The chains the program offers a family's instrument, by its own rules
// (menus, command panel, dialogs), once connected on a clean line.
std::vector<Chain> ChainsOf(const Family& family);
// The download DownloadAgain repeats for the family (Connect: none offered
// gives a table on the clean line).
Chain AgainOf(const Family& family);

struct Outcome {
    bool ended = false;              // the work ended within its budget
    bool reached = false;            // the chain did its own work (a read, a table, a write)
    std::map<std::string, std::string> settings; // "[section] key" -> value
    // Every write that reached the instrument, in order, each time it did
    // (the clock's time left out: WriteKey).
    std::vector<std::string> writes;
    std::map<std::string, std::string> tables; // file name -> content
    std::vector<std::string> told;   // what the user was shown (errors, stops)
    std::vector<std::string> questions; // what the user was asked (answered No)
    // The table folders ("" the first download's, "again/" the second's)
    // whose download ended with the erase question. The model answers No,
    // so the tables it compares are those the question would have erased
    // the instrument's memory behind.
    std::set<std::string> eraseOfferedAfter;
    int linkLost = 0;
    long long virtualMs = 0;
    std::vector<std::string> requests; // as the instrument took them
    std::vector<std::string> trace;    // the line's bytes (ModelLine::Trace), with LINE_MODEL_VERBOSE
    LineFacts facts;                   // what the line and the instrument did
};

Outcome RunPlan(const Family& family, Chain chain, const FaultPlan& plan);

// The differences of a run from the clean line's (empty: none that counts).
// A run that told the user why it stopped may have done less, never
// something else; and what it told must fit what the line did (a damaged
// answer is no missing one). A write may go out more often than on the
// clean line only once for each of its answers the line lost.
std::vector<std::string> Compare(const Outcome& clean, const Outcome& run);

// Whether words the program told fit what the line did: a missing, damaged
// or refused answer, or an incomplete read, only where the line gave one.
bool ToldFits(const std::string& text, const LineFacts& facts);

// A test that fails names its family (or variant), not its bytes.
void PrintTo(const Family& family, std::ostream* out);
void PrintTo(const Variant& variant, std::ostream* out);

// The command that replays one plan.
std::string ReplayCommand(const Family& family, Chain chain, const FaultPlan& plan);

} // namespace korvane::linemodel

// Plans that a single rule defends, beside the CI set's drawn ones: each
// must end as on the clean line (or say why). bench/line_model_mutations.sh
// runs them with each rule removed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "LineModel.h"

namespace korvane::linemodel {
namespace {

struct RulePlan {
    const char* rule; // what the plan proves
    const char* family;
    Chain chain;
    Fault fault;
    uint32_t seed;
    const char* refuseRead; // an instrument refusing this read every time, or nullptr
    int echoMs = 0;         // the echo's delay, when not the seed's
    // A Modbus read that returns at once (as over TCP), or the serial read,
    // when not the seed's (see MakePlan).
    enum Read { BySeed, AtOnce, Serial } read = BySeed;
};

const RulePlan kRulePlans[] = {
    // A download that stops (the instrument refuses its next block) offers
    // no erase: only a whole download does.
    {"erase only after a whole download", "kdx526_demo", Chain::AreaEnergy, Fault::Clean, 0, "R80.5"},
    {"erase only after a whole download", "kdx7140", Chain::AreaEvents, Fault::Clean, 0, "R80.C"},
    // A line echoes at any delay. One longer than the answers the copy rule
    // remembers brings the readings polled before a download back while it
    // runs, after many blocks or records.
    {"another read's answer is a copy for a block, however many blocks passed", "kdx526", Chain::AreaEnergy,
        Fault::Echo, 2, nullptr, 12000},
    {"an HVL 2400 archive answer without its hexadecimal stamp is no record", "hvl2400", Chain::RamArchive,
        Fault::Echo, 3, nullptr, 11000},
    // A late answer of the read before is held as a copy; the read's own
    // answer comes cut after its start byte on a line that never repeated.
    {"a copy of another read's answer waits out bytes begun and never ended", "kdx526", Chain::Write,
        Fault::Damaged, 6, nullptr},
    // The port reopens right after the serial-settings write, so that
    // write's "E000" comes while the keep-alive waits; the keep-alive's own
    // answer then comes damaged in the next write's time.
    {"the keep-alive takes no write's acknowledgement", "kdx8400", Chain::SendAll, Fault::Damaged, 6, nullptr},
    // A time-band send lends its lines the serial-settings write's slot.
    {"the port follows only the serial-settings write's own answer", "kdx7300_rtu_tb", Chain::TimeBandsSend,
        Fault::RequestEcho, 1, nullptr},
    // A repeat cut short just before the next frame's start byte.
    {"a start byte where the check byte should be begins the next frame", "kdx8400", Chain::SendAll,
        Fault::RepeatDamaged, 5, nullptr},
    {"a stretch cut short before a later frame stops as damaged", "kdx8400", Chain::RamArchive,
        Fault::RepeatDamaged, 1, nullptr},
    // Slow answers make the hold longer than the time-out.
    {"bytes stopped until the time-out is due are a frame cut short", "hvl2400", Chain::SendAll,
        Fault::RepeatDamaged, 1, nullptr},
    // A two-wire line gives every request back; the setup read of file 9A
    // has the check byte 0x00, so its echo is its own text only when every
    // byte is compared.
    {"an echo is known by all its bytes, a check byte 0x00 too", "kdx9300_files", Chain::Files, Fault::RequestEcho, 2,
        nullptr},
    // The clock goes out without waiting for its answer; an instrument that
    // refuses it late lands its refusal in the keep-alive's wait, before the
    // line begins any answer: taken there, every later answer is one behind.
    {"a frame begun before the line ever begins an answer waits like a copy", "kdx526_210", Chain::Clock,
        Fault::LateRefusal, 6, nullptr},
    // The same on a quick line (answers begin three ticks after the
    // request), too quick to tell a frame begun early: the refusal begins a
    // tick after the keep-alive went out, its own answer right behind.
    {"a code before an unanswered write's time-out waits like a copy", "kdx526", Chain::Clock, Fault::LateRefusal, 63,
        nullptr},
    // A repeating line that cuts the answer behind each repeat: a read the
    // instrument answers with a code gets the repeated code and its own cut
    // short every time it is asked. Waiting for the cut frame's end until the
    // time-out asks again and again, and the link is lost although the
    // instrument answered each time.
    {"a frame whose bytes stopped for a whole hold is no frame on its way", "kdx520_demo", Chain::Clock,
        Fault::RepeatDamaged, 1, nullptr},
    // A line whose repeats all come damaged is not known to repeat; the
    // size read's own answer comes cut by the repeat of the read before.
    {"after a frame cut by the next start byte, another read's answer waits for the read asked again", "kdx520",
        Chain::AreaEnergy, Fault::RepeatDamaged, 4, nullptr},
    // An echoing line brings older answers back while a read's own answer
    // equals a recent one: the current full scale "01" equals the outputs'
    // answer, a time-band period equals the period before it.
    {"of two copies, the one at the delay the line's copies come at is the line's", "kdx40", Chain::Clock, Fault::Echo,
        4, nullptr},
    {"of two copies, the one at the delay the line's copies come at is the line's", "kdx526_map", Chain::TimeBands,
        Fault::Echo, 1, nullptr},
    // An echo of the readings begun just before the next request: dropped
    // with the scanner, its own echo later is no copy and is taken as the
    // setup or as the download's first record.
    {"a frame begun before a request goes on after it, noted, and is no answer of it", "kdx9300_tb",
        Chain::TimeBands, Fault::Echo, 4, nullptr},
    {"a frame begun before a request goes on after it, noted, and is no answer of it", "kdx9200_240",
        Chain::RamEnergy, Fault::Echo, 4, nullptr},
    // A quick instrument on an echoing line: the echoes of the readings,
    // long at 9600 baud, begin before the next request goes out. Unless
    // they mark the line as one that repeats, the RAM status read takes an
    // echo of the readings, and the download says there are no records.
    {"a copy begun before the request marks a line that repeats", "kdx9200_240", Chain::RamEnergy, Fault::Echo, 476,
        nullptr},
    // A repeating line that cuts answers: the repeated end code begins right
    // behind a file's first block, before the next block is asked for, and
    // that block comes cut. Taken, the file ends after one block.
    {"a frame begun before a request goes on after it, noted, and is no answer of it", "kdx7110_files",
        Chain::Files, Fault::RepeatDamaged, 1, nullptr},
    // The same end code begun a tick after the request, long before this
    // line ever begins an answer, beside the block cut short: begun too soon,
    // and a download's end code, either keeps it from being taken.
    {"a file's end code begun sooner than any answer is not taken beside its block cut short", "kdx9300_files",
        Chain::Files, Fault::RepeatDamaged, 5, nullptr},
    // A repeating line brings older readings back twice while a period
    // answers as the unset period before it did.
    {"of two copies, one of the same command under another index is the read's", "kdx526_210", Chain::TimeBands,
        Fault::Repeat, 8, nullptr},
    {"of two copies, one of the same command under another index is the read's", "kdx526_map", Chain::TimeBandsSend,
        Fault::TurnEchoing, 2, nullptr},
    // A line that turns repeating sends a long block again right ahead of
    // most answers; a file's first block that comes behind a short end code
    // begins sooner than any of them.
    {"an answer begun right behind another frame teaches no start time", "kdx7110_files", Chain::Files,
        Fault::TurnRepeating, 5, nullptr},
    // After the line turns repeating every answer waits behind a long block
    // repeated; the recent start times are all late, and a file's next block
    // begun in the instrument's time looked begun too soon.
    {"the soonest answer start since the line was opened tells an answer begun too soon", "kdx9300_files",
        Chain::Files, Fault::TurnRepeating, 16, nullptr},
    // An echo of the readings begins right behind the period's own answer,
    // equal to the unset period before it; the answer came on time, the
    // echo of another command well before it.
    {"a copy begun late right behind another frame is not late", "kdx526_map", Chain::TimeBands, Fault::Echo, 9,
        nullptr},
    // The period's own answer came, by chance, at the delay one earlier copy
    // came at; the repeat of the readings right behind it at none.
    {"of two copies, one of the same command beats one nearer an earlier copy's delay", "kdx526_map",
        Chain::TimeBands, Fault::RepeatDamaged, 9, nullptr},
    // The integration time's read-back gets its own "0000", then a repeat of
    // the read before it (one register, "0004"): the two reads are pieces of
    // one setup read over Modbus.
    {"over Modbus, the command a copy answered tells nothing", "kdx505_rtu", Chain::SendAll, Fault::Repeat, 16,
        nullptr},
    // The outputs read gets a repeat of the version read (as many registers)
    // whole, then its own answer cut short at the end of what came.
    {"Modbus bytes at the end begun as the answer hold back a copy, and once stopped are an answer cut short",
        "kdx7300_rtu", Chain::Poll, Fault::RepeatDamaged, 13, nullptr},
    // The instrument refuses the samples' block read, its refusal late; the
    // single-record read after the time-out gives the record taken last
    // again, which the download already has.
    {"the record taken last, come again after the block read, sends the block read again", "kdx9300",
        Chain::RamSamples, Fault::LateRefusalRead, 11, nullptr},
    // The same refusal after a block was taken: the single-record read gives
    // that block again from its first record, and the block read after it
    // the rest.
    {"sample rows given again after a lost block read are written once", "kdx9300", Chain::RamSamples,
        Fault::LateRefusalRead, 13, nullptr},
    // The integration time's read-back over ASCII: a repeat of the read
    // before (one register) whole, then its own answer cut after ":01".
    {"Modbus bytes cut after the instrument's address begin as the answer", "kdx520_ascii", Chain::SendAll,
        Fault::RepeatDamaged, 1, nullptr},
    // Its own answer cut, then a repeat of the read before still arriving:
    // the cut bytes leave the buffer before the repeat ends.
    {"Modbus bytes passed over before what may still grow into a frame are judged as they leave",
        "kdx520_ascii", Chain::SendAll, Fault::RepeatDamaged, 5, nullptr},
    // A repeating line that cuts its repeats: the day-type read's "01"
    // equals the outputs' answer, and a repeat cut short comes beside it
    // every time it is asked.
    {"the copy held at the time-out, held again when asked again, is taken", "kdx40", Chain::Connect,
        Fault::RepeatDamaged, 1, nullptr},
    // The integration time's read-back after "Send all" gets its own answer
    // cut and the write's neighbour's answer, of the same length, whole.
    {"a Modbus answer cut short holds back another read's answer like a native one", "kdx505_rtu",
        Chain::SendAll, Fault::RepeatDamaged, 1, nullptr},
    // The connection's "RDB" answers "01" as "R84" did; the echo of the
    // first readings begins a tick after the request (the line's answers
    // begin at two), the "01" right behind it, neither at a delay earlier
    // copies came at.
    {"of two copies, one begun in the tick before the line's soonest start loses to one right behind it",
        "kdx58x", Chain::Connect, Fault::Echo, 32, nullptr},
    // The same "01" came once at the delay one repeat had come at; a repeat
    // of "R90"'s answer comes behind it.
    {"one earlier copy at a delay is chance, not the line's rhythm", "kdx58x", Chain::Connect, Fault::Repeat, 29,
        nullptr},
    // A line that repeats an answer of three requests back, at the requests'
    // pace: its copies come at many delays. The status read's "01" (equal to
    // "R84"'s) came within three ticks of two of them, the repeat of "R90"'s
    // answer behind it at none; taken for the line's copy, "01" lost, and
    // the repeat was stored as the current full scale.
    {"copies at one delay, within a tick, tell the line's", "kdx58x", Chain::Connect, Fault::Repeat, 341, nullptr},
    // The same "01", whose original came right behind another frame (so its
    // copy may come as much sooner): two earlier copies five ticks apart lie
    // in that allowance, but at no one delay.
    {"copies at one delay, within a tick, tell the line's", "kdx40", Chain::Connect, Fault::Repeat, 916, nullptr},
    // An echoing line whose copies came at one delay: the echo of the serial
    // settings' answer comes at it again, one earlier copy near it, and the
    // "01" in its own time.
    {"once the line's copies kept a delay, one earlier copy at it tells the line's", "kdx58x", Chain::Connect,
        Fault::Echo, 10, nullptr},
    // After the write the connection is read again: "RDB" took "01" as a
    // copy the first time; now a repeat of an older answer comes a tick
    // ahead of it.
    {"a copy taken is the read's own answer when asked again", "kdx58x", Chain::Write, Fault::TurnRepeating, 25,
        nullptr},
    // The archive's first read gets, a tick after it went out, a whole
    // repeat of readings the line damaged before (no copy of anything
    // taken); its own answer right behind. Seven answers were known.
    {"a few answers tell a frame begun before the line answers", "hvl2400", Chain::RamArchive,
        Fault::RepeatDamaged, 26, nullptr},
    // Answers begin four ticks after the request (37 ms). The readings'
    // last answer, late behind the line's repeats of earlier readings,
    // begins a tick after the archive's first read went out; the archive's
    // own answer comes behind it.
    {"a frame at the first read waits on a line that answers in a few ticks", "hvl2400", Chain::RamArchive,
        Fault::Repeat, 51, nullptr},
    // The harmonics file's first block came cut, a repeat of the end code
    // behind it: the file ended after its header.
    {"a file's end code beside its block cut short waits for the block asked again", "kdx7110_files", Chain::Files,
        Fault::RepeatDamaged, 32, nullptr},
    // A quick line (answers begin two or three ticks after the request):
    // the periodic file's first block read gets a repeat of the end code a
    // tick after it went out. The end code was last taken as a copy, after
    // a file of thirty blocks.
    {"an end code taken as a copy stays a copy", "kdx9300_files", Chain::Files, Fault::TurnRepeating, 32, nullptr},
    // The serial settings' answer came right behind an echo; the line's
    // echo of it, timed from when it was due, comes beside the "01" of the
    // status read sooner after it than the line's other echoes.
    {"an echo of an answer that waited behind a frame comes as much sooner", "kdx58x", Chain::Connect, Fault::Echo,
        328, nullptr},
    // The status read's "01" begins the tick after an echo of a long answer
    // ended, a tick after the request: queued behind it, not late.
    {"a frame begun a tick after another ended waited for the line", "kdx58x", Chain::Connect, Fault::Echo, 50,
        nullptr},
    // A line whose answers begin two ticks after the request turns
    // repeating during the readings polled before the files: the next poll
    // gets a repeat of its own last answer a tick after it went out (in the
    // tick forgiven a new frame), its new answer behind it. Taken, every read
    // after it ran one answer behind, and the memory list took the readings.
    {"the read's own last answer begun sooner than any answer waits, by a tick too, on a quick line",
        "kdx7110_files", Chain::Files, Fault::TurnRepeating, 41, nullptr},
    // A loaded machine's timer fires late: the ticks counted since a request
    // fall behind the clock. A KDX 9300 RAM energy record read after such
    // ticks counted as begun before the line answers and lost to an echo:
    // the table lost its 09:15 row and said a record had no date.
    {"a frame read after a late tick may have begun as late as the clock says", "kdx9300_demo", Chain::RamEnergy,
        Fault::EchoLateTimer, 2, nullptr},
    // The KDX 9201's setup answer, right behind an echo, read after late
    // ticks: counted as begun too soon, it waited, and what came in its
    // hold took its place. The setup was never stored.
    {"a frame read after a late tick is not held as begun too soon", "kdx9201", Chain::Connect,
        Fault::EchoLateTimer, 7, nullptr},
    // The second period's answer, equal to the first's, read after late
    // ticks, against a later echo of the readings: stored as the period.
    {"of two copies, one read after a late tick is not told begun too soon", "kdx526_210", Chain::TimeBands,
        Fault::EchoLateTimer, 11, nullptr},
    // An echoing line read by a late timer: its echoes' delays, counted in
    // ticks, shrank with every late tick between an answer and its echo, so
    // the echo of the readings was not known as the line's, and beat the
    // status read's "01" on age.
    {"the copies' delays are measured by the clock", "kdx40", Chain::Connect, Fault::EchoLateTimer, 77, nullptr},
    // A line that turns echoing after seven answers, its delay not yet
    // known: the echo of the serial settings' answer comes, then the status
    // read's "01" (equal to "R84"'s), on age the worse; the echo of "R90"'s
    // answer that follows at the same delay makes the first the line's.
    {"copies are judged again by the echoes that came after them", "kdx40", Chain::Connect, Fault::TurnEchoing, 100,
        nullptr},
    // A line that repeats two earlier answers before each new one: at 9600
    // baud the readings take nearly two seconds, so the setup read's own
    // answer comes more than the time-out after the request, behind two
    // repeats of the readings. Taken by the request's age, a repeat was
    // stored as the setup, and the setup answer went to the next read.
    {"a copy waits for the line's silence, not the request's age", "hvl2400", Chain::Connect, Fault::Repeat, 91,
        nullptr},
    // Modbus, read at once: the integration time's read-back gets its own
    // answer cut, beside a whole repeat of the neighbouring register's.
    {"Modbus bytes begun as this read's answer hold back another read's answer", "kdx505_rtu", Chain::SendAll,
        Fault::RepeatDamaged, 1, nullptr, 0, RulePlan::AtOnce},
    // ... its own answer cut, the repeat still arriving when the cut bytes
    // leave the receive buffer. Red without that rule only while a read sent
    // anew after its time-out is not asked again (with it, the copy the read
    // held is taken, and is right).
    {"Modbus bytes passed over are judged as they leave the buffer", "kdx520_ascii", Chain::SendAll,
        Fault::RepeatDamaged, 5, nullptr, 0, RulePlan::AtOnce},
    // Modbus RTU, read at once: the outputs read's own answer cut right after
    // the instrument's address, then a repeat as long.
    {"Modbus bytes cut right after the address begin as the answer", "kdx7300_rtu_tb", Chain::Connect,
        Fault::RepeatDamaged, 20, nullptr},
    // Modbus RTU, read at once: the outputs read gets two heads cut after
    // address and function, then a whole repeat of the version's answer, as
    // long; the first cut head seemed to have the next one's address as its
    // byte count. Taken, the repeat was stored as the outputs.
    {"Modbus address and function ending bytes passed over are this read's answer cut", "kdx7300_rtu",
        Chain::Connect, Fault::RepeatDamaged, 98, nullptr},
    // Modbus, read at once: a write's acknowledgement comes damaged, and the
    // status read that must follow is sent at every read that finds nothing,
    // several in flight; each round's answers come beside bytes cut short,
    // and it timed out. Sent anew after each time-out, it never counted as
    // asked again, and "Send all" never ended.
    {"a read sent anew after its time-out is asked again", "kdx520_ascii", Chain::SendAll, Fault::Damaged, 4,
        nullptr, 0, RulePlan::AtOnce},
    // Modbus ASCII: the read-back of the integration time gets its own
    // answer cut after ":0", then a repeat of the read before's answer, as
    // long. Nothing in ":0" said whose it was, so the repeat was taken and
    // the setup showed the other register's value.
    {"an ASCII answer cut before its address is this read's answer cut", "kdx520_ascii", Chain::SendAll,
        Fault::RepeatDamaged, 91, nullptr, 0, RulePlan::AtOnce},
    // Modbus: a repeat cut short, and right behind it the outputs read's own
    // answer, itself cut. Only the repeat's head was looked at, so the
    // release read's answer, repeated whole and as long, was taken in its
    // place and stored as the outputs.
    {"a Modbus answer begun behind a repeat cut short is this read's answer cut", "kdx7300_rtu", Chain::Connect,
        Fault::RepeatDamaged, 74, nullptr},
    // A line that repeats the answer before, every other request, at the
    // requests' pace: three copies came about one delay apart. The second
    // period's own answer, equal to the first's, came at it behind a repeat
    // of the readings; dropped as an echo, the repeat was stored as the
    // period. Five of the line's last eight copies had come at other delays,
    // and the frames due at it had not come back at it.
    {"copies at one delay are an echo only if the line keeps to it", "kdx526_map", Chain::TimeBands,
        Fault::RepeatDamaged, 216, nullptr},
    // An echoing line whose instrument stalls once: the frames due at the
    // echo's delay came back late, behind the stalled answer, but most of
    // the line's copies came at it. Not known as the echo, the echo of
    // another read's answer was stored as the second period.
    {"an echo is known by most copies at its delay", "kdx526_map", Chain::TimeBands, Fault::EchoStall, 7,
        nullptr},
    // ... the copies' delays scattered by answers that waited behind
    // others, but the last frames due at the echo's delay came back at it.
    // Not known as the echo, an echo was taken for a schedule line the send
    // reads first, and the send wrote other values to that line.
    {"an echo is known by the frames due at its delay coming back", "kdx7140", Chain::TimeBandsSend,
        Fault::EchoStall, 1, nullptr},
    // An echoing line whose instrument stalls once, its answers queued
    // behind the stalled one: their echoes came as much sooner, were not
    // known as echoes, and noted at those sooner delays left too few at the
    // line's. The echo of the identification's answer was then taken for
    // the Logic read and stored as the setting.
    {"echoes of answers that waited are counted at the line's delay", "hvl500", Chain::Write, Fault::EchoStall, 6,
        nullptr},
};

TEST(LineModelRules, EachRulesOwnPlanEndsAsOnTheCleanLineOrSaysWhy)
{
    for (const RulePlan& r : kRulePlans) {
        const Family* family = FamilyByName(r.family);
        ASSERT_NE(family, nullptr) << r.family;
        FaultPlan plan = MakePlan(r.fault, r.seed);
        if (r.refuseRead)
            plan.refuseRead = r.refuseRead;
        if (r.echoMs > 0)
            plan.echoMs = r.echoMs;
        if (r.read != RulePlan::BySeed)
            plan.modbusReadAtOnce = r.read == RulePlan::AtOnce;
        const Outcome clean = RunPlan(*family, r.chain, MakePlan(Fault::Clean, 0));
        const Outcome run = RunPlan(*family, r.chain, plan);
        std::ostringstream diffs;
        for (const std::string& d : Compare(clean, run))
            diffs << "\n  " << d.substr(0, 300);
        EXPECT_TRUE(Compare(clean, run).empty())
            << r.rule << ": " << ReplayCommand(*family, r.chain, plan)
            << (r.refuseRead ? std::string(" (the instrument refuses ") + r.refuseRead + ")" : std::string())
            << (r.echoMs > 0 ? " (echo " + std::to_string(r.echoMs) + " ms)" : std::string())
            << diffs.str();
    }
}

} // namespace
} // namespace korvane::linemodel

#pragma once
// Readings answers are cut into fields at fixed positions; a layout is a
// list of runs (consecutive variable codes of one width and one rule),
// walked back to back from a start position.
#include <initializer_list>
#include <vector>

#include "platform/CString.h"

struct AnswerContext;

enum class FieldRule {
    Plain,         // stored as cut
    TrailingPoint, // a first '.' at index 5 becomes a blank
    Status,        // code 62: " a-b-c" from characters 1, 2, 3 when not empty
    StatusLong,    // the same, only when longer than 3 characters
    Frequency,     // the first five characters and a blank
    FirstFour,     // the first four characters and a blank
    Skip,          // takes its room, stores nothing
    Placeholder,   // stores "#########", takes no room
};

struct FieldRun {
    int firstCode;
    int count;
    int width;
    FieldRule rule = FieldRule::Plain;
};

using FieldLayout = std::vector<FieldRun>;

// One run per code of the list, all of one width and rule.
FieldLayout CodeRuns(std::initializer_list<int> codes, int width, FieldRule rule = FieldRule::Plain);
void Append(FieldLayout& layout, const FieldLayout& more);

// The native field at payload position `pos`: never more than what stands
// before the ETX, so a short answer never stores the ETX and check byte.
CString NativeField(const AnswerContext& ctx, int pos, int width);
// Walks the layout from payload position `pos`, storing into the reading
// texts; returns the position after the last field.
int StoreNativeLayout(const AnswerContext& ctx, int pos, const FieldLayout& layout);
// Stores a text by the rule (for fields that come from elsewhere).
void StoreReadingText(int code, CString text, FieldRule rule);

// Blank, characters 1, 2 and 3 joined by '-' (" 1-2-3" from "012345").
CString StatusDashText(const CString& field);
void ApplyTrailingPointRule(CString& text);

// ---- Modbus readings ----
enum class HexForm { Display, Unsigned, Temperature, Status };
struct HexRun {
    int firstField; // index of the 16-digit field
    int firstCode;  // -1: fields not used
    int count;
    HexForm form;
};
// Field k of the rest: the 16 characters at 16*k, stopping before the ETX.
CString HexField(const CString& rest, int k);
CString HexFieldText(const CString& field, HexForm form);
void StoreHexRuns(const CString& rest, std::initializer_list<HexRun> runs);

// The joined Modbus answer: appends this answer's payload and ETX to the
// joined text, makes it the answer, and returns the rest after the STX
// (as many characters as stood in front of the payload).
CString JoinDecodingRead(AnswerContext& ctx);

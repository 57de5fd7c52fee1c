#pragma once
// Time-stamped triples per quantity (memory type 7), appended to the
// file the caller has created with the header (the unordered file that the
// record sort puts in time order).
#include <string>

#include "download/ConvertCommon.h"
#include "platform/CString.h"

// KDX 520 and KDX 526 families: up to eight variables named in the header
// line, three 16-bit values each.
ConvertResult ConvertType7Kdx52xRecords(const CString& rawPath, const CString& outputPath);
// Other models: the quantities the header's field mask selects, each with
// its first value, average and second value.
ConvertResult ConvertType7Records(const CString& rawPath, const CString& outputPath);

// The header's characters 16-22 as the 26 field flags, in record order.
void Type7FieldMask(const CString& header, bool mask[26]);

// The text FormatRawSample gives a sample of kind 1 to 6 (nothing for other
// kinds), made without the general formatter. The instrument's constants are
// taken when it is built: one per conversion.
class RawSampleText {
public:
    RawSampleText();
    void Append(std::string& out, double raw, int kind) const;
    // The same text at `text` (room for kFixedTextMax characters); returns
    // its length.
    int Format(char* text, double raw, int kind) const;

private:
    double m_ktv = 1.0, m_kta = 1.0, m_kti = 1.0, m_clock = 16.78e6;
};

/*
 * Turns the text values of one settings section into checked structures for a download, and finds
 * the program's data folder. Both loaders fetch each value with a default, validate it and stop at
 * the first bad one, with Fail building the message. The caller's structure is assigned only after
 * every check has passed, so a failed load leaves it as it was.
 */
#include "loaders/tessaly/Settings.h"

#include <cstdlib>

#include "platform/HexDigit.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace tessaly {

namespace {

// ASCII only, whatever the user's locale says about other bytes.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Checks the exact length and every digit before it writes, so out is untouched on failure. With
// count 2, "5AC3" gives 0x5A, 0xC3, while "5AC" or "5A C3" is refused.
bool ParseHexBytes(const CString& text, uint8_t* out, int count)
{
    if (text.GetLength() != 2 * count)
        return false;
    for (int i = 0; i < 2 * count; ++i)
        if (!IsHexDigit(text[i]))
            return false;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
    return true;
}

// Returns false in every case, so a check can return its result directly; error may be null when
// the caller wants no message.
bool Fail(std::string* error, const char* key, const char* what)
{
    if (error)
        *error = std::string("The setting ") + key + " in [" + kSection + "] of " + kIniFile + " " + what + ".";
    return false;
}

} // namespace

bool ParseFirmwareConstants(const CString& imageKey, const CString& resetCode, const CString& modbusResetValue,
    const CString& step3Bytes, const CString& step6Bytes, FirmwareConstants* out, std::string* error)
{
    FirmwareConstants c;
    bool keyOk = imageKey.GetLength() == 17;
    // The length test comes first and keyOk ends the loop, so no index runs past a short text.
    // Positions 0 to 7 must be letters, 8 to 16 digits.
    for (int i = 0; keyOk && i < 17; ++i) {
        keyOk = i < 8 ? IsLetter(imageKey[i]) : IsDigit(imageKey[i]);
    }
    if (!keyOk)
        return Fail(error, kKeyImageKey, "must be eight letters followed by nine digits");
    c.imageKey = imageKey.str();

    bool codeOk = resetCode.GetLength() == 5;
    for (int i = 0; codeOk && i < 5; ++i)
        codeOk = IsDigit(resetCode[i]);
    if (!codeOk)
        return Fail(error, kKeyResetCode, "must be five decimal digits");
    c.resetCode = resetCode.str();

    uint8_t value[2];
    if (!ParseHexBytes(modbusResetValue, value, 2))
        return Fail(error, kKeyModbusResetValue, "must be four hexadecimal digits");
    // The first two digits are the high byte: "A55A" gives 0xA5 << 8 | 0x5A = 0xA55A.
    c.modbusResetValue = static_cast<uint16_t>(value[0] << 8 | value[1]);

    if (!ParseHexBytes(step3Bytes, c.step3Bytes, 2))
        return Fail(error, kKeyStep3Bytes, "must be two bytes as four hexadecimal digits");
    if (!ParseHexBytes(step6Bytes, c.step6Bytes, 4))
        return Fail(error, kKeyStep6Bytes, "must be four bytes as eight hexadecimal digits");
    *out = c;
    return true;
}

bool LoadFirmwareConstants(const char* iniFile, FirmwareConstants* out, std::string* error)
{
    // The default texts pass through the same checks as values from the file, so a changed default
    // must keep to the same format.
    return ParseFirmwareConstants(GetPrivateProfileString(kSection, kKeyImageKey, kDefaultImageKey, iniFile),
        GetPrivateProfileString(kSection, kKeyResetCode, kDefaultResetCode, iniFile),
        GetPrivateProfileString(kSection, kKeyModbusResetValue, kDefaultModbusResetValue, iniFile),
        GetPrivateProfileString(kSection, kKeyStep3Bytes, kDefaultStep3Bytes, iniFile),
        GetPrivateProfileString(kSection, kKeyStep6Bytes, kDefaultStep6Bytes, iniFile), out, error);
}

std::string GetProgramDataDir()
{
    const char* env = std::getenv("TESSALY_PROGRAM_DIR");
    if (env && *env)
        return env;
    const CString exe = GetExecutablePath();
    const int slash = exe.ReverseFind('/');
    // "/opt/app/tool" has its last slash at 8 and gives "/opt/app"; a path without a slash gives
    // the current folder.
    return slash > 0 ? exe.Left(slash).str() : std::string(".");
}

int BlockWordsFor(int mode, int variant)
{
    if (mode == 1)
        return variant == 1 ? 128 : variant == 2 ? 512 : 0;
    if (mode == 2)
        return variant == 1 ? 48 : variant == 2 ? 64 : 0;
    return 0;
}

bool LoadTransferParameters(const char* iniFile, TransferParameters* out, std::string* error)
{
    // A value that is not a plain number counts as out of range.
    auto read = [&](const char* key, int def, int* value) {
        // The default is empty, so a missing setting and a blank one both end in def.
        CString text = GetPrivateProfileString(kSection, key, "", iniFile);
        text.Trim();
        if (text.IsEmpty()) {
            *value = def;
            return true;
        }
        // Six digits at most keep the number well inside an int. Signs, inner spaces and forms
        // such as "0x1" are refused, while leading zeros pass: "002" reads as 2.
        if (text.GetLength() > 6 || text.SpanIncluding("0123456789") != text)
            return false;
        *value = AtoiC(text);
        return true;
    };
    TransferParameters p;
    int family = 0, mode = 1, resend = 1, variant = 1;
    if (!read(kKeyModbusFamily, 0, &family) || (family != 0 && family != 1))
        return Fail(error, kKeyModbusFamily, "must be 0 (native instrument) or 1 (Modbus instrument)");
    if (!read(kKeyTransferMode, 1, &mode) || (mode != 1 && mode != 2))
        return Fail(error, kKeyTransferMode, "must be 1 (binary frames) or 2 (nibble text frames)");
    if (!read(kKeyStep3ResendOnly, 1, &resend) || (resend != 0 && resend != 1))
        return Fail(error, kKeyStep3ResendOnly, "must be 0 or 1");
    if (!read(kKeyImageVariant, 1, &variant) || (variant != 1 && variant != 2))
        return Fail(error, kKeyImageVariant, "must be 1 or 2");
    p.modbusFamily = family == 1;
    p.transferMode = mode;
    p.step3ResendOnly = resend == 1;
    p.imageVariant = variant;
    // Mode and variant are both known to be 1 or 2 here, so the result is never 0; mode 2 with
    // variant 1 gives 48.
    p.blockWords = BlockWordsFor(mode, variant);
    *out = p;
    return true;
}

} // namespace tessaly

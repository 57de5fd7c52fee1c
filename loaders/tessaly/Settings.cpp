#include "loaders/tessaly/Settings.h"

#include "platform/Profile.h"

namespace tessaly {

namespace {

// ASCII only, whatever the user's locale says about other bytes.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool ParseHexBytes(const CString& text, uint8_t* out, int count)
{
    if (text.GetLength() != 2 * count)
        return false;
    for (int i = 0; i < 2 * count; ++i)
        if (!IsHex(text[i]))
            return false;
    for (int i = 0; i < count; ++i) {
        auto nibble = [](char c) {
            return IsDigit(c) ? c - '0' : ((c | 0x20) - 'a' + 10);
        };
        out[i] = static_cast<uint8_t>(nibble(text[2 * i]) * 16 + nibble(text[2 * i + 1]));
    }
    return true;
}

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
    return ParseFirmwareConstants(GetPrivateProfileString(kSection, kKeyImageKey, kDefaultImageKey, iniFile),
        GetPrivateProfileString(kSection, kKeyResetCode, kDefaultResetCode, iniFile),
        GetPrivateProfileString(kSection, kKeyModbusResetValue, kDefaultModbusResetValue, iniFile),
        GetPrivateProfileString(kSection, kKeyStep3Bytes, kDefaultStep3Bytes, iniFile),
        GetPrivateProfileString(kSection, kKeyStep6Bytes, kDefaultStep6Bytes, iniFile), out, error);
}

} // namespace tessaly

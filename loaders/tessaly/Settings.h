#pragma once
// The upgrader's settings file, "Tessaly.INI" in the settings folder, and
// the values of its [GENERAL] section that must match the instrument's
// firmware: the image key, the reset code and value and the fixed bytes of
// steps 3 and 6. They are read and checked before every download.
#include <cstdint>
#include <string>

#include "platform/CString.h"

namespace tessaly {

inline constexpr const char* kIniFile = "Tessaly.INI";

// The upgrader's own data folder (its language files): $TESSALY_PROGRAM_DIR
// when set, else the folder of the executable.
std::string GetProgramDataDir();
inline constexpr const char* kSection = "GENERAL";

// Setting names.
inline constexpr const char* kKeyImageKey = "IMAGE_KEY";
inline constexpr const char* kKeyResetCode = "RESET_CODE";
inline constexpr const char* kKeyModbusResetValue = "MODBUS_RESET_VALUE";
inline constexpr const char* kKeyStep3Bytes = "STEP3_BYTES";
inline constexpr const char* kKeyStep6Bytes = "STEP6_BYTES";

struct FirmwareConstants {
    // Eight letters and nine digits; the .rnc descrambling key.
    std::string imageKey = "QWERTZUI271828182";
    // Five decimal digits, sent as "00W9F=" + code.
    std::string resetCode = "31415";
    // 16-bit value written to register 0x0A38 of a Modbus instrument.
    uint16_t modbusResetValue = 0xA55A;
    uint8_t step3Bytes[2] = {0x5A, 0xC3};
    uint8_t step6Bytes[4] = {0xA5, 0x3C, 0x96, 0x69};
};

// Default texts as written in the settings file.
inline constexpr const char* kDefaultImageKey = "QWERTZUI271828182";
inline constexpr const char* kDefaultResetCode = "31415";
inline constexpr const char* kDefaultModbusResetValue = "A55A";
inline constexpr const char* kDefaultStep3Bytes = "5AC3";
inline constexpr const char* kDefaultStep6Bytes = "A53C9669";

// Parses the texts; false with a message naming the bad setting (the key's
// value itself never appears in a message).
bool ParseFirmwareConstants(const CString& imageKey, const CString& resetCode, const CString& modbusResetValue,
    const CString& step3Bytes, const CString& step6Bytes, FirmwareConstants* out, std::string* error);

// Reads them from the [GENERAL] section of the settings file.
bool LoadFirmwareConstants(const char* iniFile, FirmwareConstants* out, std::string* error);

// The transfer parameters of a download, chosen in the settings file.
inline constexpr const char* kKeyModbusFamily = "MODBUS_FAMILY";
inline constexpr const char* kKeyTransferMode = "TRANSFER_MODE";
inline constexpr const char* kKeyStep3ResendOnly = "STEP3_RESEND_ONLY";
inline constexpr const char* kKeyImageVariant = "IMAGE_VARIANT";

struct TransferParameters {
    bool modbusFamily = false; // 0: native instrument protocol; 1: Modbus instrument
    int transferMode = 1;      // 1 binary frames, 2 nibble text frames
    bool step3ResendOnly = true;
    int imageVariant = 1; // 1 or 2
    int blockWords = 128; // follows from mode and variant
};

// Words per data frame of a mode and variant; 0 for a pairing that does not exist.
int BlockWordsFor(int mode, int variant);

// Reads and checks them; false with a message naming the setting.
bool LoadTransferParameters(const char* iniFile, TransferParameters* out, std::string* error);

} // namespace tessaly

#pragma once
// The code space of the measured variables. A variable code is a plain int:
// -1 is no variable, -2 ends a code list, 0..259 is the catalogue (and the
// index of the instrument's reading texts), 100..106 are the seven harmonic
// groups. Full harmonic codes (the order folded in) exist only as settings
// values and overlap ordinary codes; they are never looked up here.
#include "platform/Types.h"

using VARIABLE_CODE = int;

constexpr int VAR_NONE = -1;
// Ends a code list; never names a variable.
constexpr int VAR_CODE_END = -2;
constexpr int COMBO_CODE_END = VAR_CODE_END;

constexpr int VAR_CATALOGUE_FIRST = -1;
constexpr int VAR_CATALOGUE_LAST = 259;

enum : int {
    VAR_V_SYS = 0,
    VAR_V_L1N = 1, VAR_V_L2N = 2, VAR_V_L3N = 3,
    VAR_V_L12 = 4, VAR_V_L23 = 5, VAR_V_L31 = 6,
    VAR_I_SYS = 7,
    VAR_I_L1 = 8, VAR_I_L2 = 9, VAR_I_L3 = 10,
    VAR_PF_SYS = 11,
    VAR_PF_L1 = 12, VAR_PF_L2 = 13, VAR_PF_L3 = 14,
    VAR_S_SYS = 15,
    VAR_S_L1 = 16, VAR_S_L2 = 17, VAR_S_L3 = 18,
    VAR_P_SYS = 19,
    VAR_P_L1 = 20, VAR_P_L2 = 21, VAR_P_L3 = 22,
    VAR_Q_SYS = 23,
    VAR_Q_L1 = 24, VAR_Q_L2 = 25, VAR_Q_L3 = 26,
    VAR_WH_27 = 27, VAR_VARH_28 = 28, VAR_WH_29 = 29, VAR_VARH_30 = 30,
    VAR_FREQUENCY = 31,
    VAR_PCT_32 = 32, VAR_PCT_33 = 33, VAR_PCT_34 = 34,
    VAR_W_35 = 35,
    VAR_A_36 = 36,
    VAR_SEC_37 = 37,
    VAR_WH_42 = 42, VAR_VARH_43 = 43, VAR_VARH_44 = 44,
    VAR_WH_45 = 45, VAR_VARH_46 = 46, VAR_VARH_47 = 47,
    VAR_PCT_48 = 48, VAR_PCT_49 = 49, VAR_PCT_50 = 50,
    VAR_PF2_SYS = 51,
    VAR_PF2_L1 = 52, VAR_PF2_L2 = 53, VAR_PF2_L3 = 54,
    VAR_VARH_55 = 55, VAR_VARH_56 = 56,
    VAR_ANALOG_IN_1 = 57, VAR_ANALOG_IN_2 = 58,
    VAR_A_59 = 59,
    VAR_VAH_60 = 60, VAR_VAH_61 = 61,
    VAR_CODE_62 = 62,
    VAR_TEMPERATURE = 63,
    VAR_WH_64 = 64, VAR_WH_65 = 65, VAR_WH_66 = 66, VAR_WH_67 = 67,
    VAR_VAH_68 = 68, VAR_VAH_69 = 69, VAR_VAH_70 = 70, VAR_VAH_71 = 71,
    VAR_VARH_72 = 72, VAR_VARH_73 = 73, VAR_VARH_74 = 74, VAR_VARH_75 = 75,
    VAR_VARH_76 = 76, VAR_VARH_77 = 77, VAR_VARH_78 = 78, VAR_VARH_79 = 79,
    VAR_VA_80 = 80, VAR_VA_81 = 81,
    VAR_A_82 = 82,
    VAR_WH_83 = 83, VAR_VAH_84 = 84, VAR_VARH_85 = 85, VAR_VARH_86 = 86,
    VAR_ANALOG_IN_3 = 87, VAR_ANALOG_IN_4 = 88,
    VAR_I_LEAKAGE = 89,
    VAR_A_90 = 90, VAR_A_91 = 91, VAR_A_92 = 92,
    VAR_W_93 = 93,
    VAR_A_94 = 94,
    VAR_A_95 = 95, VAR_A_96 = 96, VAR_A_97 = 97,
    VAR_HOURS_98 = 98,
    VAR_PCT_100 = 100, VAR_PCT_101 = 101, VAR_PCT_102 = 102, VAR_PCT_103 = 103,
    VAR_PCT_104 = 104, VAR_PCT_105 = 105, VAR_PCT_106 = 106,
    VAR_V_SYS_ALT = 110, VAR_V_L1N_ALT = 111, VAR_V_L2N_ALT = 112, VAR_V_L3N_ALT = 113,
    VAR_I_SYS_ALT = 114, VAR_I_L1_ALT = 115, VAR_I_L2_ALT = 116, VAR_I_L3_ALT = 117,
    VAR_P_SYS_ALT = 118, VAR_S_SYS_ALT = 119, VAR_PF_SYS_ALT = 120, VAR_W_35_ALT = 121,
    VAR_REC_200 = 200, VAR_REC_201, VAR_REC_202, VAR_REC_203, VAR_REC_204, VAR_REC_205,
    VAR_REC_206, VAR_REC_207, VAR_REC_208, VAR_REC_209, VAR_REC_210, VAR_REC_211,
    VAR_REC_212, VAR_REC_213, VAR_REC_214, VAR_REC_215, VAR_REC_216, VAR_REC_217,
    VAR_REC_218, VAR_REC_219,
    VAR_PCT_222 = 222, VAR_PCT_223, VAR_PCT_224, VAR_PCT_225, VAR_PCT_226, VAR_PCT_227,
    VAR_PCT_228, VAR_PCT_229, VAR_PCT_230, VAR_PCT_231, VAR_PCT_232, VAR_PCT_233,
    VAR_SEC_234 = 234, VAR_SEC_235 = 235, VAR_SEC_236 = 236,
    VAR_PCT_237 = 237,
    VAR_PCT_238 = 238,
    VAR_PCT_239 = 239,
    VAR_A_240 = 240,
    VAR_I2T_241 = 241, VAR_I2T_242 = 242, VAR_I2T_243 = 243,
    VAR_I2T_244 = 244, VAR_I2T_245 = 245, VAR_I2T_246 = 246,
    VAR_VAH_247 = 247, VAR_VAH_248 = 248, VAR_VAH_249 = 249, VAR_VAH_250 = 250,
    VAR_VAR_251 = 251, VAR_VAR_252 = 252,
    VAR_PF_253 = 253, VAR_PF_254 = 254,
    VAR_VAR_255 = 255, VAR_VAR_256 = 256,
    VAR_CODE_257 = 257, VAR_CODE_258 = 258, VAR_CODE_259 = 259,
};

// First and last harmonic group code; group g (1..7) is code 99 + g.
constexpr int VAR_HARMONIC_GROUP_FIRST = VAR_PCT_100;
constexpr int VAR_HARMONIC_GROUP_LAST = VAR_PCT_106;

// The caption string id a code is shown under unless its table says
// otherwise; 0 for a code no caption table holds.
UINT GetDefaultCaptionId(int code);

// True for codes -1..259 that name a variable (codes of the catalogue's
// gaps carry none).
bool IsCatalogueVariable(int code);

// Full harmonic codes. Wide: 100 * g + n; packed: 100 + 32 * (g - 1) + n.
int MakeWideHarmonicCode(int group, int order);
int MakePackedHarmonicCode(int group, int order);

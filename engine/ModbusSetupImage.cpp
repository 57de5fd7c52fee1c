// Modbus setup images into native setup text: the letter family, the
// two-section family (KDX 520 / KDX 526) and the clock family (KDX 7300 /
// KDX 7140S).
#include "engine/ModbusSetupImage.h"

#include <cstdio>

#include "engine/Dispatch.h"
#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/CLocale.h"
#include "state/Instrument.h"

namespace {

// Reads the image register by register.
class ImageReader {
public:
    explicit ImageReader(const CString& image) : m_image(image) {}
    // The next register's decimal text ("0" beyond the end).
    CString Next()
    {
        // One register is four hexadecimal digits. The position is the only state, so the order of
        // the calls is the layout of the image: a register read too many or too few shifts every
        // item after it.
        const CString digits = m_image.Mid(m_pos, 4);
        m_pos += 4;
        return HexToDecimalText(digits, 0);
    }
    int NextInt() { return TextToInt(Next()); }
    CString NextRaw(int characters)
    {
        const CString text = m_image.Mid(m_pos, characters);
        m_pos += characters;
        return text;
    }

private:
    CString m_image;
    int m_pos = 0;
};

CString Pad(CString text, int width)
{
    PadLeftWithZeros(text, width);
    return text;
}

CString Last(const CString& text, int n) { return text.GetLength() <= n ? text : text.Right(n); }

CString BaudCode(int value)
{
    static const char* const kBauds[] = {"300,", "600,", "1200,", "2400,", "4800,", "9600,", "19200,", "38400,",
        "57600,", "115200,"};
    // A value outside 0 to 9 gives an empty text without its comma, so the parity letter then
    // follows "W80=" directly.
    return value >= 0 && value <= 9 ? CString(kBauds[value]) : CString();
}

CString DataBitsCode(int value) { return value == 0 ? CString("7") : value == 1 ? CString("8") : CString(); }

CString CurrentInputCode(const CString& value)
{
    // Only 0 and 1 are translated: 0 becomes "01" and 1 becomes "05". The else matters, because
    // without it a 0 turned into "01" would be translated again to "05".
    CString code = Pad(value, 2);
    if (code == "00")
        code = "01";
    else if (code == "01")
        code = "05";
    return Last(code, 2);
}

float NumberOf(const CString& text)
{
    // The start value makes the result 0 when the parser stores nothing.
    float value = 0.0f;
    ParseValueText(text, &value);
    return value;
}

void OutputBlock(CString& out, ImageReader& image, const char* digitalItem, const char* analogItem)
{
    // All five registers are taken before the kind is known, so a block that yields no item still
    // leaves the reader at the start of the next one.
    const CString block = image.NextRaw(20);
    const CString variable = block.Mid(2, 2);
    // The kind is the last digit of the second register. A block too short to hold it gets '\0',
    // which matches no kind.
    const char kind = block.GetLength() >= 8 ? block[7] : '\0';
    const CString r2 = HexToDecimalText(block.Mid(8, 4), 0);
    const CString r3 = HexToDecimalText(block.Mid(12, 4), 0);
    const CString r4 = HexToDecimalText(block.Mid(16, 4), 0);
    CInstrument& inst = *g_pInstrument;
    if (kind == '1' || kind == '2') {
        out += CString(";") + digitalItem + variable + "," + (kind == '2' ? "H," : "L,");
        // The fifth register counts hundredths and only the whole part is kept: 250 becomes
        // "2.500000", is cut at the point to "2" and is padded to "000002".
        CString pulse = FormatC("%f", TextToInt(r4) * 0.01);
        const int point = pulse.Find('.');
        if (point >= 0)
            pulse = pulse.Left(point);
        out += Pad(pulse, 6) + "," + Pad(r3, 3) + "," + Pad(r2, 2);
    } else if (kind == '3') {
        out += CString(";") + analogItem + variable + ",";
        CString v = Pad(r3, 4);
        // These models take the last three digits with a zero behind them: "0123" becomes "1230".
        if (inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv6030() || inst.IsKdx505())
            v = Last(v, 3) + "0";
        const int integers = inst.m_strCsdo.GetLength() >= 1 ? inst.m_strCsdo[0] - '0' : 0;
        const int decimals = inst.m_strCsdo.GetLength() >= 2 ? inst.m_strCsdo[1] - '0' : 0;
        // The first two characters of m_strCsdo are the digit counts before and after the point:
        // with "22" the text "1230" becomes "12.30". If either is not a digit, the text stays
        // without a point.
        if (integers >= 0 && integers <= 9 && decimals >= 0 && decimals <= 9)
            v = v.Left(integers) + "." + v.Right(decimals);
        out += v + (inst.IsRzv430() ? "100" : "150");
    }
    // Any other kind: no item (its numbers would end up in the item before).
}

void LetterFamily(CString& out, ImageReader& image, BOOL ioOnly)
{
    CInstrument& inst = *g_pInstrument;
    // An image with the output registers only begins at the first output block, so the general
    // items must not be read from it at all.
    if (!ioOnly) {
        out += "W80=" + BaudCode(image.NextInt());
        const int parity = image.NextInt();
        out += parity == 0 ? "N," : parity == 1 ? "E," : "";
        out += DataBitsCode(image.NextInt());
        const CString kta = Pad(image.Next(), 4);
        out += ";W90=" + kta;
        inst.m_fKta = NumberOf(kta);
        // Decides whether the image has a register for this item. The condition must match the
        // instrument exactly: reading the register where there is none would take the next value
        // for the code and shift all that follow.
        const bool currentInput = inst.IsKdx507() || inst.IsRzv430() || inst.IsKdx505() || inst.IsRzv6030() ||
                                  (inst.IsSerialIXOrIAOrKdx472() && inst.m_strModel != "KDX 472" &&
                                      IsReleaseAtLeast(2.0f, inst.m_strRelease));
        if (currentInput) {
            const CString code = CurrentInputCode(image.Next());
            out += ";WDB=" + code;
            inst.m_fFsa = NumberOf(code);
        }
        const CString ktv = Pad(image.Next(), 4);
        out += ";W92=" + ktv;
        inst.m_fKtv = NumberOf(ktv);
        out += ";WDA=" + image.Next();
        // Skipping the item also skips the read, since the next register then belongs to the
        // output blocks.
        if (!inst.IsSerialIZ())
            out += ";W98=" + Pad(image.Next(), 2);
        if (inst.IsKdx507()) {
            out += ";W9B=" + Pad(image.Next(), 3);
            out += ";WDE=" + Pad(image.Next(), 2);
        }
    }
    OutputBlock(out, image, "WA1=", "WA0=");
    OutputBlock(out, image, "WB1=", "WB0=");
}

void ClockItems(CString& out, ImageReader& image)
{
    // The registers go into variables first because the weekday stands between date and time in
    // the image but last in the native text. Calling Next() several times within one concatenation
    // would leave the order of the reads to the compiler, so no expression in these functions
    // reads more than one register.
    const CString d0 = image.Next(), d1 = image.Next(), d2 = image.Next();
    const CString weekday = image.Next();
    const CString t0 = image.Next(), t1 = image.Next(), t2 = image.Next();
    out += "W89=" + Pad(d0, 2) + "/" + Pad(d1, 2) + "/" + Pad(d2, 2) + ",";
    out += Pad(t0, 2) + ":" + Pad(t1, 2) + ":" + Pad(t2, 2) + ",";
    out += Pad(weekday, 1);
    out += ";W80=" + BaudCode(image.NextInt());
    const int parity = image.NextInt();
    // Unlike the letter family, this one also knows odd parity (2). Other values add neither
    // letter nor comma.
    out += parity == 0 ? "N," : parity == 1 ? "E," : parity == 2 ? "O," : "";
    out += DataBitsCode(image.NextInt());
}

void TwoSectionFamily(CString& out, ImageReader& image)
{
    CInstrument& inst = *g_pInstrument;
    ClockItems(out, image);
    const CString kta = Pad(image.Next(), 4);
    out += ";W90=" + kta;
    inst.m_fKta = NumberOf(kta);
    const CString code = CurrentInputCode(image.Next());
    out += ";WDB=" + code;
    inst.m_fFsa = NumberOf(code);
    const CString ktvInteger = Pad(image.Next(), 4);
    const CString ktvFraction = Pad(image.Next(), 3);
    out += ";W92=" + ktvInteger + "." + ktvFraction;
    // Takes the number back from the end of the text just built: registers 100 and 500 give
    // "0100.500", eight characters, so 100.5. It must run before anything else is appended to the
    // text.
    inst.m_fKtv = NumberOf(Last(out, 8));
    out += ";WDA=" + image.Next();
    out += ";W98=" + Pad(image.Next(), 2);
    const CString& model = inst.m_strModel;
    const CString& release = inst.m_strRelease;
    // The two extra registers depend on the exact model name as well as the release: from 1.00 for
    // KDX 526 and KDX 481, from 1.06 for KDX 7140. Other models of the family end with W98.
    const bool moreItems = inst.IsKdx526Fam() &&
                           (((model == "KDX 526" || model == "KDX 481") && IsReleaseAtLeast(1.00f, release)) ||
                               (model == "KDX 7140" && IsReleaseAtLeast(1.06f, release)));
    if (moreItems) {
        out += ";W9B=" + Pad(image.Next(), 3);
        out += ";WDE=" + Pad(image.Next(), 2);
    }
}

void ClockFamily(CString& out, ImageReader& image)
{
    ClockItems(out, image);
    // The native item is a list of several entries, but the image fills just two places in it; the
    // rest is constant text. Registers 600 and 1 give
    // "02:00,0000/00:01,0001/01:02,0600/05:03,0700/00".
    out += ";W90=02:00,0000/00:01,0001/01:02," + Pad(image.Next(), 4);
    out += CString("/") + (image.NextInt() == 1 ? "05" : "01") + ":03,0700/00";
    // Five registers go into one item, each cut to its width from the right. Registers 1, 115, 50,
    // 1 and 5 give "01:00,000.00k/000:01,115.50k/005".
    out += ";W92=" + Last(Pad(image.Next(), 4), 2) + ":00,000.00k/000:01,";
    out += Last(Pad(image.Next(), 4), 3);
    out += "." + Last(Pad(image.Next(), 4), 2);
    const int prefix = image.NextInt();
    // A blank holds the place of the prefix letter when there is none.
    out += prefix == 1 ? "k/" : prefix == 2 ? "M/" : " /";
    out += Last(Pad(image.Next(), 4), 3);
    out += ";WDA=" + image.Next();
    const CString w18 = image.Next();
    out += ";W9C=" + Last(w18, 1) + ",";
    const CString w19 = Pad(image.Next(), 4);
    // One register holds both sides of the point: 1234 becomes "12.34".
    out += w19.Left(2) + "." + Last(w19, 2);
    out += ";W98=" + Pad(image.Next(), 2);
    out += ";W9B=" + Pad(image.Next(), 3);
    out += CString(";WDC=") + (Pad(image.Next(), 2) == "02" ? "00" : "01");
    out += ";WDE=" + Pad(image.Next(), 2);
}

} // namespace

CString ModbusSetupToNative(CString answer, int nStx, int* pEtx, BOOL ioOnly)
{
    if (!g_pInstrument)
        return answer;
    CInstrument& inst = *g_pInstrument;
    enum class Family { None, Letter, TwoSection, Clock } family = Family::None;
    if (inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() ||
        inst.IsKdx505() || inst.IsSerialIZ())
        family = Family::Letter;
    else if (inst.IsKdx520Fam() || inst.IsKdx526Fam())
        family = Family::TwoSection;
    else if (inst.IsKdx7300OrKdx7140S())
        family = Family::Clock;
    // Leaves before g_strJoinedAnswer, g_strAnswer and *pEtx are touched, so the caller's frame
    // positions stay valid for the answer it gets back.
    if (family == Family::None)
        return answer;

    g_strJoinedAnswer = answer.Mid(nStx + 1);
    ImageReader image(g_strJoinedAnswer);
    CString out(STX);
    // For the other two families ioOnly runs no builder, and the result is an STX followed
    // directly by the ETX.
    if (family == Family::Letter)
        LetterFamily(out, image, ioOnly);
    else if (!ioOnly && family == Family::TwoSection)
        TwoSectionFamily(out, image);
    else if (!ioOnly)
        ClockFamily(out, image);
    // The decoder puts its own ";" before the first item: an output block
    // that comes first must not bring one, or the first item reads empty.
    if (out.GetLength() > 1 && out[1] == ';')
        out.Delete(1);
    out += ETX;
    g_strAnswer = out;
    // The rebuilt text starts with its STX at index 0 and has no check byte, so the ETX is its
    // last character.
    if (pEtx)
        *pEtx = out.GetLength() - 1;
    return out;
}

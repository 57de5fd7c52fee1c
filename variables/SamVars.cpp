// Codec of the sampled-variables text.
#include "variables/SamVars.h"

#include "platform/CString.h"

CString EncodeSamVarCode(int code)
{
    if (code >= 0 && code <= 99)
        return FormatC("%02d", code);
    // 100 gives "A0" and 359 gives "Z9"; a code above 359 would run past 'Z', which is why the
    // range stops there.
    if (code >= 100 && code <= 359)
        return CString(static_cast<char>('A' + code / 10 - 10)) + static_cast<char>('0' + code % 10);
    return "-1";
}

int DecodeSamVarCode(const CString& pair)
{
    if (pair.GetLength() != 2)
        return -1;
    char tens = pair[0], units = pair[1];
    if (units < '0' || units > '9')
        return -1;
    if (tens >= '0' && tens <= '9')
        return (tens - '0') * 10 + (units - '0');
    if (tens >= 'A' && tens <= 'Z')
        return (tens - 'A' + 10) * 10 + (units - '0');
    // "-1" ends up here: its '1' passes as a units digit, but '-' is neither a digit nor a capital
    // letter.
    return -1;
}

CString EncodeSamVars(const std::vector<int>& codes)
{
    CString text;
    // Order is kept, and a code the pair cannot hold still adds its two characters.
    for (int code : codes)
        text += EncodeSamVarCode(code);
    return text;
}

std::vector<int> DecodeSamVars(const CString& text)
{
    std::vector<int> codes;
    for (int at = 0; at + 2 <= text.GetLength(); at += 2)
        codes.push_back(DecodeSamVarCode(text.Mid(at, 2)));
    return codes;
}

#pragma once
// Base64 codec used by the mail client's login step. Both buffers are kept
// zero-filled past their length, so text results can be read as C strings.
#include "platform/CString.h"

class CBase64 {
public:
    CBase64() = default;
    virtual ~CBase64();
    CBase64(const CBase64&) = delete;
    CBase64& operator=(const CBase64&) = delete;

    // Store the input as raw data and write its Base64 text (no line breaks).
    virtual void Encode(const char* text);
    virtual void Encode(const BYTE* data, int length);
    // Store the text (whitespace dropped) and decode it into the raw buffer.
    // Returns the number of decoded bytes; decoding stops at the first
    // character outside the alphabet.
    virtual int Decode(const char* text);
    virtual int Decode(const char* chars, int length);

    virtual const BYTE* GetRaw() const;
    virtual const char* GetEncoded() const;
    virtual int GetRawLength() const { return m_nRawLength; }
    virtual int GetEncodedLength() const { return m_nEncodedLength; }

protected:
    // A group: up to four bytes and how many of them are in use.
    struct Group {
        BYTE b[4];
        BYTE count;
    };

    virtual void AllocEncoded(int size);
    virtual void AllocRaw(int size);
    virtual void SetEncodedFiltered(const char* chars, int length);
    virtual void SetRaw(const BYTE* data, int length);
    // Three raw bytes (count of them in use) -> four characters.
    virtual void EncodeGroup(const Group& raw, char out[4]) const;
    // Four alphabet indexes -> up to three bytes; returns how many are real.
    virtual int DecodeGroup(const Group& sextets, BYTE out[3]) const;
    // Raw bytes -> four six-bit values.
    virtual void SplitGroup(const Group& raw, Group& sextets) const;
    // Four six-bit values -> three bytes.
    virtual void JoinGroup(const Group& sextets, BYTE out[3]) const;
    virtual bool IsWhitespace(char ch) const;

    BYTE* m_pRaw = nullptr;
    char* m_pEncoded = nullptr;
    int m_nRawCapacity = 0;
    int m_nEncodedCapacity = 0;
    int m_nRawLength = 0;
    int m_nEncodedLength = 0;
};

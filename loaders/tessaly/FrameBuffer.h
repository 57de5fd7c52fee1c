#pragma once
// One frame of the upgrader in a fixed array, always readable as text: the
// byte after the length holds a zero, so a frame holds at most 8263 bytes.
// Operations do not check the capacity; callers keep frames within it.
#include <cstdint>
#include <cstring>

namespace tessaly {

class CFrameBuffer {
public:
    static constexpr int kCapacity = 8264;

    CFrameBuffer() { ClearText(); }

    int GetLength() const { return m_nLength; }
    const uint8_t* GetData() const { return m_data; }
    uint8_t* GetData() { return m_data; }
    const char* GetText() const { return reinterpret_cast<const char*>(m_data); }

    void Clear() { m_nLength = 0; }
    void ClearText()
    {
        m_nLength = 0;
        m_data[0] = 0;
    }
    uint8_t At(int index) const { return m_data[index]; }
    void SetAt(int index, uint8_t b) { m_data[index] = b; }
    // Writes no terminating zero.
    void Append(uint8_t b) { m_data[m_nLength++] = b; }
    void Assign(const void* bytes, int count);
    void Append(const void* bytes, int count);
    void Append(const char* text) { Append(text, static_cast<int>(std::strlen(text))); }
    // Inserts count copies of fill at index; an index at or past the end
    // makes the length index + count.
    void Insert(int index, int count, uint8_t fill);
    void Erase(int index, int count);
    void CopyFrom(const CFrameBuffer& other) { Assign(other.m_data, other.m_nLength); }
    // Sets the length directly (codecs that build in place).
    void SetLength(int length)
    {
        m_nLength = length;
        m_data[length] = 0;
    }

private:
    uint8_t m_data[kCapacity];
    int m_nLength = 0;
};

} // namespace tessaly

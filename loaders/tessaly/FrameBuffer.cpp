/*
 * Bulk edits of the fixed frame array. Each one moves the bytes first and then calls SetLength,
 * which stores the new length and the zero behind it.
 */
#include "loaders/tessaly/FrameBuffer.h"

namespace tessaly {

// memmove allows the source to lie inside this buffer. A count of zero or less empties the frame.
void CFrameBuffer::Assign(const void* bytes, int count)
{
    if (count > 0)
        std::memmove(m_data, bytes, static_cast<size_t>(count));
    SetLength(count > 0 ? count : 0);
}

void CFrameBuffer::Append(const void* bytes, int count)
{
    if (count > 0)
        std::memmove(m_data + m_nLength, bytes, static_cast<size_t>(count));
    SetLength(m_nLength + (count > 0 ? count : 0));
}

void CFrameBuffer::Insert(int index, int count, uint8_t fill)
{
    if (count <= 0 || index < 0)
        return;
    // Fills any gap as well: with length 3, index 5 and count 2, bytes 3 to 6 are set and the
    // length becomes 7.
    if (index >= m_nLength) {
        std::memset(m_data + m_nLength, fill, static_cast<size_t>(index + count - m_nLength));
        SetLength(index + count);
        return;
    }
    std::memmove(m_data + index + count, m_data + index, static_cast<size_t>(m_nLength - index));
    std::memset(m_data + index, fill, static_cast<size_t>(count));
    SetLength(m_nLength + count);
}

void CFrameBuffer::Erase(int index, int count)
{
    if (count <= 0 || index < 0 || index >= m_nLength)
        return;
    // With length 5, index 3 and count 10, only 2 bytes go.
    if (index + count > m_nLength)
        count = m_nLength - index;
    std::memmove(m_data + index, m_data + index + count, static_cast<size_t>(m_nLength - index - count));
    SetLength(m_nLength - count);
}

} // namespace tessaly

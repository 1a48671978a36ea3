/*
 * Presents separate byte arrays as one seekable stream: the constructor adds up their lengths, and
 * each read walks the list from the start to find where the device position falls.
 */
#include "net/byte_segments_device.h"

#include <algorithm>
#include <cstring>

namespace glimmora {

ByteSegmentsDevice::ByteSegmentsDevice(QList<QByteArray> segments, QObject* parent)
    : QIODevice(parent), m_segments(std::move(segments)) {
    for (const QByteArray& segment : m_segments) {
        m_size += segment.size();
    }
    // Unbuffered, so pos() inside readData is where the next byte comes from.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool ByteSegmentsDevice::seek(qint64 pos) {
    // The end position itself is valid; a read there copies nothing.
    if (pos < 0 || pos > m_size) {
        return false;
    }
    return QIODevice::seek(pos);
}

bool ByteSegmentsDevice::atEnd() const {
    return pos() >= m_size;
}

qint64 ByteSegmentsDevice::readData(char* data, qint64 maxSize) {
    qint64 position = pos();
    qint64 copied = 0;
    qint64 segmentStart = 0;
    for (const QByteArray& segment : m_segments) {
        const qint64 segmentEnd = segmentStart + segment.size();
        // Segments that end at or before the position are skipped, empty ones included. With
        // segments of 3 and 5 bytes, position 2 and maxSize 4, this copies 1 byte, then 3 from
        // offset 0 of the second.
        if (position < segmentEnd && copied < maxSize) {
            const qint64 offset = position - segmentStart;
            const qint64 count = std::min(segment.size() - offset, maxSize - copied);
            std::memcpy(data + copied, segment.constData() + offset, size_t(count));
            copied += count;
            position += count;
        }
        segmentStart = segmentEnd;
    }
    return copied;
}

} // namespace glimmora

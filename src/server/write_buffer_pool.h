#pragma once

#include <QByteArray>
#include <QList>

namespace glimmora {

// Buffers that uploads fill while their pieces go to the disk, kept for the next upload instead
// of freed: the allocator keeps freed large buffers of many threads resident anyway, so a burst
// of uploads would otherwise leave its peak behind. Holds a bounded number of idle ones. Lives
// on the server's thread.
class WriteBufferPool {
public:
    static constexpr int maxIdle = 32;

    explicit WriteBufferPool(qsizetype bufferBytes) : m_bufferBytes(bufferBytes) {}

    // An empty buffer with room for bufferBytes.
    QByteArray take();
    // Kept for the next take() unless enough are idle already, or it is not this pool's size.
    void give(QByteArray buffer);

    int idle() const { return int(m_idle.size()); }

private:
    qsizetype m_bufferBytes;
    QList<QByteArray> m_idle;
};

} // namespace glimmora

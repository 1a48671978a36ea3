#include "server/write_buffer_pool.h"

namespace glimmora {

QByteArray WriteBufferPool::take() {
    if (!m_idle.isEmpty()) {
        return m_idle.takeLast();
    }
    QByteArray buffer;
    buffer.reserve(m_bufferBytes);
    return buffer;
}

void WriteBufferPool::give(QByteArray buffer) {
    if (m_idle.size() >= maxIdle || !buffer.isDetached() || buffer.capacity() < m_bufferBytes ||
        buffer.capacity() > 2 * m_bufferBytes) {
        return;
    }
    buffer.resize(0);
    m_idle.append(std::move(buffer));
}

} // namespace glimmora

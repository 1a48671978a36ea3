/*
 * Lends write buffers, the last returned first, mapping a new one when none is idle.
 */
#include "server/write_buffer_pool.h"

namespace glimmora {

WriteBuffer WriteBufferPool::take() {
    if (m_idle.empty()) {
        return WriteBuffer(m_bufferBytes);
    }
    WriteBuffer buffer = std::move(m_idle.back());
    m_idle.pop_back();
    return buffer;
}

void WriteBufferPool::give(WriteBuffer buffer) {
    // A buffer that append() has grown fails the capacity test and is unmapped on return.
    if (int(m_idle.size()) >= maxIdle || buffer.capacity() != m_bufferBytes) {
        return;
    }
    buffer.clear();
    m_idle.push_back(std::move(buffer));
}

} // namespace glimmora

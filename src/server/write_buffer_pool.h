#pragma once

#include "server/write_buffer.h"

#include <vector>

namespace glimmora {

// Buffers that uploads fill while their pieces go to the disk, kept warm for the next upload
// (fresh memory costs a page fault per page on first use), a bounded number of them; beyond that
// a buffer given back leaves the process. Lives on the server's thread.
class WriteBufferPool {
public:
    static constexpr int maxIdle = 16;

    explicit WriteBufferPool(qsizetype bufferBytes) : m_bufferBytes(bufferBytes) {}

    // An empty buffer with room for bufferBytes.
    WriteBuffer take();
    // Kept for the next take() unless enough are idle already, or it is not this pool's size.
    void give(WriteBuffer buffer);

    int idle() const { return int(m_idle.size()); }

private:
    qsizetype m_bufferBytes;
    std::vector<WriteBuffer> m_idle;
};

} // namespace glimmora

#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace glimmora {

// A buffer of an upload's photo on its way to the disk, in memory of its own from the system
// rather than the allocator: given back, it leaves the process at once, where the allocator
// would keep a burst of uploads' buffers resident for good. Move-only; grows when it must.
class WriteBuffer {
public:
    WriteBuffer() = default;
    explicit WriteBuffer(qsizetype capacity);
    WriteBuffer(WriteBuffer&& other) noexcept;
    WriteBuffer& operator=(WriteBuffer&& other) noexcept;
    ~WriteBuffer();
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;

    void append(QByteArrayView bytes);
    void clear() { m_size = 0; }

    QByteArrayView view() const { return {m_data, m_size}; }
    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }

private:
    void release();

    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace glimmora

/*
 * Implements a growable byte buffer over pages mapped straight from the operating system. Each
 * buffer owns one mapping: moves hand it over and leave the source empty, and release() gives it
 * back. append() is the one path that replaces a mapping with a larger one.
 */
#include "server/write_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace glimmora {

namespace {

char* mapMemory(qsizetype bytes) {
#ifdef Q_OS_WIN
    void* memory = VirtualAlloc(nullptr, SIZE_T(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) {
        throw std::bad_alloc();
    }
#else
    void* memory =
        mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null, so a null test would miss it.
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
#endif
    return static_cast<char*>(memory);
}

void unmapMemory(char* memory, qsizetype bytes) {
#ifdef Q_OS_WIN
    Q_UNUSED(bytes);
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, whereas munmap needs the
    // mapped length.
    VirtualFree(memory, 0, MEM_RELEASE);
#else
    munmap(memory, size_t(bytes));
#endif
}

} // namespace

// The capacity must be above zero: both systems refuse an empty mapping, which ends in
// std::bad_alloc.
WriteBuffer::WriteBuffer(qsizetype capacity) : m_data(mapMemory(capacity)), m_capacity(capacity) {}

WriteBuffer::WriteBuffer(WriteBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

WriteBuffer& WriteBuffer::operator=(WriteBuffer&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

WriteBuffer::~WriteBuffer() {
    release();
}

// The bytes must not lie in this buffer, as growing unmaps the old memory before they are copied.
void WriteBuffer::append(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    if (m_size + bytes.size() > m_capacity) {
        // Doubling keeps repeated appends cheap, and the sum covers large pieces: with capacity 8
        // and size 6, adding 5 gives 16, adding 20 gives 26.
        const qsizetype capacity = std::max(2 * m_capacity, m_size + bytes.size());
        // Mapped before the old memory is released, so a std::bad_alloc leaves the contents
        // intact.
        char* grown = mapMemory(capacity);
        if (m_size > 0) {
            std::memcpy(grown, m_data, size_t(m_size));
        }
        // release() zeroes the size, so it is kept here.
        const qsizetype size = m_size;
        release();
        m_data = grown;
        m_size = size;
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, bytes.data(), size_t(bytes.size()));
    m_size += bytes.size();
}

void WriteBuffer::release() {
    if (m_data) {
        unmapMemory(m_data, m_capacity);
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

} // namespace glimmora

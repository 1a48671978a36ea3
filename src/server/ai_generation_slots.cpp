/*
 * Counts running generations through move-only slots that share the counts with their owner, so a
 * slot dropped late still finds them.
 */
#include "server/ai_generation_slots.h"

namespace glimmora {

struct AiGenerationSlots::Slot::Counts {
    int all = 0;
    QHash<QString, int> byDevice;
};

AiGenerationSlots::Slot::Slot(std::shared_ptr<Counts> counts, QString deviceId)
    : m_counts(std::move(counts)), m_deviceId(std::move(deviceId)) {}

// A defaulted move would overwrite the held place without giving it back.
AiGenerationSlots::Slot& AiGenerationSlots::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        release();
        m_counts = std::move(other.m_counts);
        m_deviceId = std::move(other.m_deviceId);
    }
    return *this;
}

AiGenerationSlots::Slot::~Slot() {
    release();
}

// Clearing the pointer makes a second call, or one on a moved-from slot, do nothing.
void AiGenerationSlots::Slot::release() {
    if (!m_counts) {
        return;
    }
    --m_counts->all;
    const auto device = m_counts->byDevice.find(m_deviceId);
    if (device != m_counts->byDevice.end() && --device.value() <= 0) {
        m_counts->byDevice.erase(device);
    }
    m_counts.reset();
}

AiGenerationSlots::AiGenerationSlots() : m_counts(std::make_shared<Slot::Counts>()) {}

std::optional<AiGenerationSlots::Slot> AiGenerationSlots::take(const QString& deviceId) {
    // Both bounds must hold: with 5 in flight, a device holding 2 is refused. Reading with value()
    // adds no entry for it.
    if (m_counts->all >= maxInFlight || m_counts->byDevice.value(deviceId) >= maxPerDevice) {
        return std::nullopt;
    }
    ++m_counts->all;
    ++m_counts->byDevice[deviceId];
    return Slot(m_counts, deviceId);
}

int AiGenerationSlots::inFlight() const {
    return m_counts->all;
}

} // namespace glimmora

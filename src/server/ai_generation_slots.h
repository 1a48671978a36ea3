#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace glimmora {

// The AI generations the server waits on at once, in all and per device: each holds its guest's
// photo, and later the picture, in memory for as long as the gateway takes. Lives on the
// server's thread.
class AiGenerationSlots {
public:
    static constexpr int maxInFlight = 8;
    static constexpr int maxPerDevice = 2;

    // Held from when an upload names a style until its answer is sent; gives its place back
    // when dropped, even after the slots themselves have gone.
    class Slot {
    public:
        Slot(Slot&& other) noexcept = default;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot();

    private:
        friend class AiGenerationSlots;
        struct Counts;
        Slot(std::shared_ptr<Counts> counts, QString deviceId);
        void release();

        std::shared_ptr<Counts> m_counts;
        QString m_deviceId;
    };

    AiGenerationSlots();

    // A place for one more generation of the device; nothing when the server or the device has
    // all it may.
    std::optional<Slot> take(const QString& deviceId);
    int inFlight() const;

private:
    std::shared_ptr<Slot::Counts> m_counts;
};

} // namespace glimmora

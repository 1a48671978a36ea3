#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>

namespace glimmora {

// The uploads of one device, in order: fresh submissions with their own ids, and at the chosen
// share of places a re-send of one of the device's earlier submissions.
class UploadPlanner {
public:
    struct Planned {
        QString submissionId;
        int photoIndex = 0;
        // The fresh submission's number within the device; a repeat keeps the one it re-sends.
        int guestNumber = 0;
        bool repeat = false;
    };

    UploadPlanner(const QString& runId, int device, int deviceCount, double repeatFraction);

    // Place `index` (counted from 0) is a repeat when the running share of repeats would
    // otherwise fall behind; the first place never is.
    static bool isRepeatPlace(int index, double repeatFraction);

    Planned next();
    int planned() const { return m_placed; }

private:
    QString m_runId;
    int m_device;
    int m_deviceCount;
    double m_repeatFraction;
    int m_placed = 0;
    QList<Planned> m_fresh;
    // Seeded by the device, so a run with the same arguments repeats the same choices.
    QRandomGenerator m_random;
};

} // namespace glimmora

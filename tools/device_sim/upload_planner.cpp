#include "upload_planner.h"

#include <cmath>

namespace glimmora {

UploadPlanner::UploadPlanner(const QString& runId, int device, int deviceCount,
                             double repeatFraction)
    : m_runId(runId), m_device(device), m_deviceCount(deviceCount),
      m_repeatFraction(repeatFraction), m_random(quint32(device) * 7919u + 17u) {}

bool UploadPlanner::isRepeatPlace(int index, double repeatFraction) {
    if (index == 0) {
        return false;
    }
    // The count of repeats among places 0..index grows by one exactly here.
    return std::floor(double(index + 1) * repeatFraction) >
           std::floor(double(index) * repeatFraction);
}

UploadPlanner::Planned UploadPlanner::next() {
    const int index = m_placed++;
    if (isRepeatPlace(index, m_repeatFraction) && !m_fresh.isEmpty()) {
        Planned repeat = m_fresh[m_random.bounded(int(m_fresh.size()))];
        repeat.repeat = true;
        return repeat;
    }
    Planned fresh;
    fresh.guestNumber = int(m_fresh.size());
    fresh.submissionId =
        QStringLiteral("sim-%1-d%2-u%3").arg(m_runId).arg(m_device).arg(fresh.guestNumber);
    // Devices start at different photos and then take every photo in turn.
    fresh.photoIndex = m_device + fresh.guestNumber * m_deviceCount;
    m_fresh.append(fresh);
    return fresh;
}

} // namespace glimmora

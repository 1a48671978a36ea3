#pragma once

#include "event/guest_export_record.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace glimmora {

class EventDesign;

// What an export works out before its first photo: each record's photo, which of them the
// operator hid (no display photo for those), the display photos an earlier export left that go,
// and each render's share of the memory budget.
class EventExportPlan {
public:
    EventExportPlan(const QString& eventFolder, QList<GuestExportRecord> records,
                    QSet<QString> hidden);

    const QList<GuestExportRecord>& records() const { return m_records; }
    int size() const { return static_cast<int>(m_records.size()); }
    bool isHidden(int index) const;
    QString photoFile(int index) const;
    // Display photos named after photos hidden since an earlier export, unless a shown photo
    // writes the same name.
    QStringList staleDisplayNames() const;
    // A cautious estimate of the bytes each render holds at its peak, 0 for a hidden photo.
    // Reads each shown photo's size and header: blocking. `frame` is the design's decoded
    // frame, null without one.
    QList<qint64> renderCosts(const EventDesign& design, const QImage& frame) const;

    // The photo file name without its last extension.
    static QString displayPhotoBaseName(const QString& photoFileName);
    static QString displayPhotoName(const QString& photoFileName);

private:
    QString m_photosFolder;
    QList<GuestExportRecord> m_records;
    QSet<QString> m_hidden;
};

} // namespace glimmora

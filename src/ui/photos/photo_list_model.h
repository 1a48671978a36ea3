#pragma once

#include "event/photo_moderation.h"
#include "ui/photos/photo_entry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>

namespace glimmora {

// The event's photos, newest first, each with its moderation status. Views build only the rows
// they show, so ten thousand photos cost ten thousand small records and nothing more.
class PhotoListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        FileNameRole = Qt::UserRole + 1,
        PathRole,
        GuestNameRole,
        GuestMessageRole,
        TimeTextRole,
        StatusRole,
    };

    explicit PhotoListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const PhotoEntry& entry(int row) const { return m_entries.at(row); }
    // The row of a photo, -1 when it is not listed.
    int rowOf(const QString& fileName) const;
    QSet<QString> fileNames() const;
    PhotoStatus status(const QString& fileName) const;
    const PhotoModerationState& moderation() const { return m_moderation; }

    // Takes the photos found by a scan: `present` names every photo there now, `added` those not
    // listed yet. New photos newer than every listed one go in at the top, so the view keeps its
    // place; anything else lays the list out again.
    void update(const QSet<QString>& present, QList<PhotoEntry> added);
    // A new moderation state: the row of `changed` is redrawn, or every row without it.
    void setModeration(const PhotoModerationState& moderation, const QString& changed = QString());

    // "d/M/yyyy HH:mm" in local time; empty without a time.
    static QString timeText(const PhotoEntry& entry);
    // Newest first; equal times by file name, so the order is the same on every scan.
    static bool newerFirst(const PhotoEntry& a, const PhotoEntry& b);

private:
    void reindex();

    QList<PhotoEntry> m_entries;
    QHash<QString, int> m_rows;
    PhotoModerationState m_moderation;
};

} // namespace glimmora

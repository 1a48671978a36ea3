/*
 * Keeps an event's photos as a flat sorted list for Qt views and works out each photo's status
 * from a moderation state held beside it. Scans arrive through update(), which keeps the entries,
 * the name-to-row index and the row signals in step. No entry stores its status, so
 * setModeration() only swaps the state and announces StatusRole. The entries must stay in
 * newerFirst() order, because both paths of update() build on it.
 */
#include "ui/photos/photo_list_model.h"

#include <algorithm>

namespace glimmora {

PhotoListModel::PhotoListModel(QObject* parent) : QAbstractListModel(parent) {}

int PhotoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size()) {
        return {};
    }
    const PhotoEntry& photo = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case GuestNameRole:
        return photo.guestName;
    case Qt::ToolTipRole:
    case FileNameRole:
        return photo.fileName;
    case PathRole:
        return photo.path;
    case GuestMessageRole:
        return photo.guestMessage;
    case TimeTextRole:
        return timeText(photo);
    case StatusRole:
        return int(status(photo.fileName));
    default:
        return {};
    }
}

int PhotoListModel::rowOf(const QString& fileName) const {
    return m_rows.value(fileName, -1);
}

QSet<QString> PhotoListModel::fileNames() const {
    QSet<QString> names;
    names.reserve(m_entries.size());
    for (const PhotoEntry& photo : m_entries) {
        names.insert(photo.fileName);
    }
    return names;
}

PhotoStatus PhotoListModel::status(const QString& fileName) const {
    // Hidden is tested first, so a photo that is both hidden and unapproved reads as Hidden, not
    // Waiting.
    if (m_moderation.hidden.contains(fileName)) {
        return PhotoStatus::Hidden;
    }
    return m_moderation.waiting(fileName) ? PhotoStatus::Waiting : PhotoStatus::Shown;
}

bool PhotoListModel::newerFirst(const PhotoEntry& a, const PhotoEntry& b) {
    if (a.sortKey != b.sortKey) {
        return a.sortKey > b.sortKey;
    }
    return a.fileName > b.fileName;
}

void PhotoListModel::update(const QSet<QString>& present, QList<PhotoEntry> added) {
    bool removed = false;
    for (const PhotoEntry& photo : std::as_const(m_entries)) {
        if (!present.contains(photo.fileName)) {
            removed = true;
            break;
        }
    }
    if (added.isEmpty() && !removed) {
        return;
    }
    std::sort(added.begin(), added.end(), newerFirst);
    // With nothing removed, `added` cannot be empty here, so last() is valid. It is the oldest new
    // photo: if it sorts before the first row, all of them do. Keys 50 and 40 over a first row of
    // 30 become rows 0 and 1; 50 and 20 take the reset below.
    const bool onTop =
        !removed && (m_entries.isEmpty() || newerFirst(added.last(), m_entries.first()));
    if (onTop) {
        beginInsertRows(QModelIndex(), 0, int(added.size()) - 1);
        added.append(std::move(m_entries));
        m_entries = std::move(added);
        // Before endInsertRows(), so that whoever reacts to the new rows already gets the right
        // answer from rowOf().
        reindex();
        endInsertRows();
        return;
    }
    beginResetModel();
    QList<PhotoEntry> kept;
    kept.reserve(m_entries.size() + added.size());
    for (PhotoEntry& photo : m_entries) {
        if (present.contains(photo.fileName)) {
            kept.append(std::move(photo));
        }
    }
    QList<PhotoEntry> merged;
    merged.reserve(kept.size() + added.size());
    // Dropping photos keeps the order of the rest, so both lists are sorted and one linear merge
    // is enough.
    std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(merged), newerFirst);
    m_entries = std::move(merged);
    reindex();
    endResetModel();
}

void PhotoListModel::setModeration(const PhotoModerationState& moderation, const QString& changed) {
    m_moderation = moderation;
    if (m_entries.isEmpty()) {
        return;
    }
    // A name that is not listed gives -1 too, and then every row is announced.
    const int row = changed.isEmpty() ? -1 : rowOf(changed);
    if (row >= 0) {
        emit dataChanged(index(row), index(row), {StatusRole});
    } else {
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), {StatusRole});
    }
}

QString PhotoListModel::timeText(const PhotoEntry& entry) {
    if (!entry.uploadedAt) {
        return {};
    }
    return entry.uploadedAt->toLocal().wallClock().toString(QStringLiteral("d/M/yyyy HH:mm"));
}

void PhotoListModel::reindex() {
    m_rows.clear();
    m_rows.reserve(m_entries.size());
    for (int row = 0; row < m_entries.size(); ++row) {
        m_rows.insert(m_entries.at(row).fileName, row);
    }
}

} // namespace glimmora

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace glimmora {

class IncomingPhoto;

// One guest submission's photo and record in the event's photos folder. Blocking; safe on any
// thread.
class PhotoSubmission {
public:
    PhotoSubmission(const QString& eventFolder, const QString& submissionId);

    const QString& photosFolder() const { return m_photos; }
    const QString& photoFile() const { return m_photo; }
    const QString& recordFile() const { return m_record; }

    // Both files are there: the submission is stored.
    bool complete() const;
    // Stores the photo and its record durably; true, writing nothing, when both are there
    // already. Raises when the event folder is gone (nothing is made in its place) and leaves no
    // temporary file behind when a write fails. Written under temporary names and flushed, then
    // renamed record first: a crash at any point leaves either nothing the readers count, or a
    // record without its photo, which they skip and the next attempt rewrites.
    bool write(QByteArrayView photo, const QByteArray& record) const;

    // As write, for a photo that has arrived in a file of its own in the photos folder, already
    // on the disk: the record is written under its temporary name and flushed, then renamed, then
    // the photo is renamed to its final name. True, storing nothing, when both are there already.
    bool store(IncomingPhoto& photo, const QByteArray& record) const;

private:
    QString m_eventFolder;
    QString m_photos;
    QString m_photo;
    QString m_record;
};

} // namespace glimmora

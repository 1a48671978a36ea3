#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>

namespace glimmora {

// A guest's photo while it arrives: a file of its own in the event's photos folder, under a name
// that no reader takes for a photo or a record, until it is stored under its final name.
// Removed when dropped unless it was stored. Blocking; used by one thread at a time.
class IncomingPhoto {
public:
    // Makes the file, and the photos folder inside the event folder if it is missing. Raises when
    // the event folder is gone (nothing is made in its place) or the file cannot be made.
    static std::unique_ptr<IncomingPhoto> create(const QString& eventFolder);
    // A photo still arriving is written to at least this often (the connection's slowest
    // accepted rate); one untouched for longer belongs to no live upload of any server.
    static constexpr qint64 leftoverAgeSeconds = 10 * 60;
    // Removes what a run left behind when it stopped in the middle of an upload: files of this
    // kind untouched since before `before`. Returns how many were removed.
    static int removeLeftovers(const QString& eventFolder, const QDateTime& before);
    // Whether a file name in the photos folder is exactly one of these.
    static bool isIncomingName(const QString& fileName);

    ~IncomingPhoto();
    IncomingPhoto(const IncomingPhoto&) = delete;
    IncomingPhoto& operator=(const IncomingPhoto&) = delete;

    void append(QByteArrayView bytes);
    // Starts again from nothing: a later photo in the same form replaces the earlier one.
    void restart();
    // Carries the bytes to the disk and closes the file.
    void finish();
    QByteArray readAll() const;

    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }
    // It was renamed to its final name: nothing is left to remove.
    void stored() { m_stored = true; }

private:
    explicit IncomingPhoto(const QString& path);

    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
    bool m_stored = false;
};

} // namespace glimmora

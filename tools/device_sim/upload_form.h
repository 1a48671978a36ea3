#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace glimmora {

// One multipart/form-data upload body, kept as pieces so that the photo is never copied.
class UploadForm {
public:
    struct Fields {
        QString eventId;
        QString name;
        QString message;
        QString phoneNumber;
        QString submissionId;
        // Empty: a plain upload; the field is left out.
        QString styleId;
    };

    UploadForm(const Fields& fields, const QByteArray& photo, const QString& photoFileName,
               const QByteArray& photoMediaType);

    const Fields& fields() const { return m_fields; }
    QByteArray contentType() const;
    // Head, photo and tail; written one after another they make the body.
    QList<QByteArray> bodyPieces() const { return {m_head, m_photo, m_tail}; }
    qint64 bodySize() const { return m_head.size() + m_photo.size() + m_tail.size(); }
    qint64 photoSize() const { return m_photo.size(); }

private:
    Fields m_fields;
    QByteArray m_boundary;
    QByteArray m_head;
    QByteArray m_photo;
    QByteArray m_tail;
};

} // namespace glimmora

/*
 * Builds a multipart upload body as a head with the text fields and photo header, the untouched
 * photo bytes, and a closing tail, all tied together by one random boundary.
 */
#include "upload_form.h"

#include <QRandomGenerator>

namespace glimmora {

namespace {

QByteArray randomBoundary() {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray boundary = QByteArrayLiteral("----glimmora-sim-");
    for (int index = 0; index < 24; ++index) {
        // The size less one leaves out the terminating zero, so the index runs from 0 to 35.
        boundary += alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))];
    }
    return boundary;
}

QByteArray textPart(const QByteArray& boundary, const char* name, const QString& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value.toUtf8() + "\r\n";
}

} // namespace

UploadForm::UploadForm(const Fields& fields, const QByteArray& photo, const QString& photoFileName,
                       const QByteArray& photoMediaType)
    : m_fields(fields), m_photo(photo) {
    // A boundary found inside the photo would end that part early, so another is drawn until none
    // matches.
    do {
        m_boundary = randomBoundary();
    } while (m_photo.contains(m_boundary));
    m_head += textPart(m_boundary, "eventId", fields.eventId);
    m_head += textPart(m_boundary, "name", fields.name);
    m_head += textPart(m_boundary, "message", fields.message);
    m_head += textPart(m_boundary, "phoneNumber", fields.phoneNumber);
    m_head += textPart(m_boundary, "submissionId", fields.submissionId);
    if (!fields.styleId.isEmpty()) {
        m_head += textPart(m_boundary, "styleId", fields.styleId);
    }
    QString quotedName = photoFileName;
    // A quote would end the quoted file name early: a"b.jpg is sent as a_b.jpg.
    quotedName.replace(u'"', u'_');
    m_head += "--" + m_boundary +
              "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"" +
              quotedName.toUtf8() + "\"\r\nContent-Type: " + photoMediaType + "\r\n\r\n";
    m_tail = "\r\n--" + m_boundary + "--\r\n";
}

QByteArray UploadForm::contentType() const {
    // The header names the boundary without the two dashes that precede it in the body.
    return "multipart/form-data; boundary=" + m_boundary;
}

} // namespace glimmora

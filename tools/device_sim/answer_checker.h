#pragma once

#include "http_answer.h"

#include <QString>
#include <QStringList>

namespace glimmora {

// Judges every answer a device receives against the device protocol: status codes, headers,
// JSON keys in their fixed order, and values. A non-empty `problem` means the protocol was broken.
class AnswerChecker {
public:
    struct JoinVerdict {
        bool admitted = false;
        QString problem;
        // The reason code of a refusal that kept the protocol.
        QString refusalReason;
        QString eventId;
        QString deviceId;
        bool collectPhoneNumber = false;
        QStringList styleIds;
    };

    enum class UploadOutcome {
        StoredNow,
        Replayed,
        StillProcessing,
        AiComplete,
        AiRefused,
        Broken
    };

    // What the device knows when the answer to one upload arrives.
    struct UploadExpectation {
        QString eventId;
        // As sent; the simulator sends only ids that need no sanitising.
        QString submissionId;
        // Empty for a plain upload.
        QString styleId;
        bool stylePublished = false;
        // Another send of this submission was answered as stored before this one started.
        bool storedBeforeSend = false;
        // This submission was sent before.
        bool earlierSend = false;
        // Another send of this submission was in flight at the same time.
        bool overlapped = false;
    };

    struct UploadVerdict {
        UploadOutcome outcome = UploadOutcome::Broken;
        QString problem;
        bool csvSynced = true;
    };

    // `linkEventId` empty: a link that carries only a token, any event id is taken.
    static JoinVerdict checkJoin(const HttpAnswer& answer, const QString& linkEventId);
    // The first message on a device socket.
    static QString checkConnected(const QString& message, const QString& deviceId,
                                  const QString& eventId);
    // What is wrong with a later message: empty for news of the device's own photos (its status,
    // its keepsake ready), in their shape; any other message breaks the run, since the server
    // then only sends session changes.
    static QString describeLaterMessage(const QString& message);
    static UploadVerdict checkUpload(const HttpAnswer& answer, const UploadExpectation& expected);
};

} // namespace glimmora

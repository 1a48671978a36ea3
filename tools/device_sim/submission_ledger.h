#pragma once

#include "answer_checker.h"

#include <QHash>
#include <QList>
#include <QString>

namespace glimmora {

// Remembers every send of every submission, so that an answer can be judged against what the
// server had already seen: a repeat after a stored answer must be a replay, a submission must be
// stored at most once, and "still processing" needs a duplicate in flight.
class SubmissionLedger {
public:
    // Starts one send; the number names it until finish().
    int begin(const QString& submissionId);
    // Fills the history fields of `expectation` for that send; call when its answer arrives.
    void describe(int send, AnswerChecker::UploadExpectation& expectation) const;
    // Ends the send with its outcome (Broken when it got no answer that kept the protocol).
    // Gives a problem when the outcome contradicts an earlier answer.
    QString finish(int send, AnswerChecker::UploadOutcome outcome);

private:
    struct Submission {
        int sends = 0;
        bool stored = false;
        bool storedNow = false;
        QList<int> inFlight;
    };
    struct Send {
        QString submissionId;
        bool storedBeforeSend = false;
        bool earlierSend = false;
        bool overlapped = false;
    };

    QHash<QString, Submission> m_submissions;
    QHash<int, Send> m_sends;
    int m_nextSend = 0;
};

} // namespace glimmora

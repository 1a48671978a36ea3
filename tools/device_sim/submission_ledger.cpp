/*
 * Keeps a history per submission and a snapshot per send. begin() takes the snapshot, describe()
 * hands it out, and finish() removes it and updates the history, so describe() has to come before
 * finish().
 */
#include "submission_ledger.h"

namespace glimmora {

int SubmissionLedger::begin(const QString& submissionId) {
    Submission& submission = m_submissions[submissionId];
    const int id = m_nextSend++;
    // The snapshot is taken before this send is counted, or it would see itself as an earlier one.
    // If a submission is begun twice without a finish, send 1 gets earlierSend and overlapped, and
    // the loop below marks send 0 overlapped too.
    Send send{submissionId, submission.stored, submission.sends > 0,
              !submission.inFlight.isEmpty()};
    // Both sides of an overlap may meet the other in flight at the server.
    for (const int other : submission.inFlight) {
        m_sends[other].overlapped = true;
    }
    ++submission.sends;
    submission.inFlight.append(id);
    m_sends.insert(id, send);
    return id;
}

void SubmissionLedger::describe(int send, AnswerChecker::UploadExpectation& expectation) const {
    const Send entry = m_sends.value(send);
    expectation.submissionId = entry.submissionId;
    expectation.storedBeforeSend = entry.storedBeforeSend;
    expectation.earlierSend = entry.earlierSend;
    expectation.overlapped = entry.overlapped;
}

QString SubmissionLedger::finish(int send, AnswerChecker::UploadOutcome outcome) {
    const Send entry = m_sends.take(send);
    Submission& submission = m_submissions[entry.submissionId];
    submission.inFlight.removeOne(send);
    using Outcome = AnswerChecker::UploadOutcome;
    if (outcome == Outcome::StoredNow) {
        // Only a second StoredNow is a contradiction; a Replayed answer sets stored but not
        // storedNow.
        const bool again = submission.storedNow;
        submission.storedNow = true;
        submission.stored = true;
        if (again) {
            return QStringLiteral("upload 200: submission %1 stored twice (replayed false again)")
                .arg(entry.submissionId);
        }
    } else if (outcome == Outcome::Replayed) {
        submission.stored = true;
    }
    return {};
}

} // namespace glimmora

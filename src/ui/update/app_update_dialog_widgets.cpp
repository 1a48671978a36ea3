/*
 * Turns the update's questions and messages into dialogs over the window that the host callback
 * names at that moment. The offer and the notices are awaited through one helper, which opens the
 * dialog, waits for it to finish and schedules its deletion. The progress dialog is different: it
 * stays open between two separate calls and is tracked by a guarded pointer.
 */
#include "ui/update/app_update_dialog_widgets.h"

#include "base/signal_wait.h"
#include "ui/update/update_notice_dialog.h"
#include "ui/update/update_offer_dialog.h"
#include "ui/update/update_progress_dialog.h"

namespace glimmora {

namespace {

// Opens the dialog without a nested event loop and gives its result once it is closed; a
// dialog that goes with its window counts as rejected.
QCoro::Task<int> runDialog(QDialog* dialog) {
    // The host window owns the dialog and may delete it during the wait, so it is reached only
    // through this guard afterwards.
    const QPointer<QDialog> guarded(dialog);
    // The result is read after closing, so closing must not delete the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    co_await waitForSignal(dialog, &QDialog::finished);
    if (!guarded) {
        co_return QDialog::Rejected;
    }
    const int result = guarded->result();
    guarded->deleteLater();
    co_return result;
}

} // namespace

AppUpdateDialogWidgets::AppUpdateDialogWidgets(std::function<QWidget*()> host)
    : m_host(std::move(host)) {}

QWidget* AppUpdateDialogWidgets::currentHost() const {
    return m_host ? m_host() : nullptr;
}

AppUpdateDialogWidgets::~AppUpdateDialogWidgets() {
    // The guard is null if the host has already deleted the dialog, and deleting null does
    // nothing.
    delete m_progress.data();
}

QCoro::Task<bool> AppUpdateDialogWidgets::offerUpdate(AppUpdateManifest manifest) {
    QWidget* host = currentHost();
    if (!host) {
        // With no window to ask in, the offer counts as declined.
        co_return false;
    }
    auto* dialog = new UpdateOfferDialog(manifest.version.text(), manifest.releaseNotes, host);
    const int result = co_await runDialog(dialog);
    co_return result == QDialog::Accepted;
}

void AppUpdateDialogWidgets::showProgress() {
    QWidget* host = currentHost();
    // A second call keeps the dialog that is already open.
    if (!host || m_progress) {
        return;
    }
    m_progress = new UpdateProgressDialog(host);
    m_progress->open();
}

void AppUpdateDialogWidgets::closeProgress() {
    if (m_progress) {
        // finish() has to come first, since the dialog refuses other ways of closing; clearing the
        // pointer lets showProgress() open a new one.
        m_progress->finish();
        m_progress->deleteLater();
        m_progress.clear();
    }
}

QCoro::Task<> AppUpdateDialogWidgets::showRunningEvent() {
    QWidget* host = currentHost();
    if (host) {
        co_await runDialog(UpdateNoticeDialog::runningEvent(host));
    }
}

QCoro::Task<> AppUpdateDialogWidgets::showUnavailable() {
    QWidget* host = currentHost();
    if (host) {
        co_await runDialog(UpdateNoticeDialog::unavailable(host));
    }
}

} // namespace glimmora

#include "ui/kit/file_dialogs.h"

#include "base/signal_wait.h"

#include <QDir>
#include <QFileDialog>

namespace glimmora {

QCoro::Task<std::optional<QString>> NativeFileDialogs::ask(QFileDialog* picker) {
    // One picker at a time: a second question while one is open brings the open one forward.
    if (m_open) {
        delete picker;
        m_open->raise();
        m_open->activateWindow();
        co_return std::nullopt;
    }
    m_open = picker;
    const QPointer<QFileDialog> dialog(picker);
    dialog->open();
    co_await waitForSignal(dialog.data(), &QDialog::finished);
    // The coroutine resumes from the event loop after the picker closed; it stays alive until
    // its answer is read here (a picker deleted on close would already be gone).
    std::optional<QString> chosen;
    if (dialog && dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        // Shown and stored in the platform's own form (Qt answers with "/" on Windows too).
        chosen = QDir::toNativeSeparators(dialog->selectedFiles().first());
    }
    if (dialog) {
        dialog->deleteLater();
    }
    co_return chosen;
}

QCoro::Task<std::optional<QString>> NativeFileDialogs::chooseFolder(QWidget* parent,
                                                                    QString title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return ask(dialog);
}

QCoro::Task<std::optional<QString>> NativeFileDialogs::chooseFile(QWidget* parent, QString title,
                                                                  QString filter) {
    auto* dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return ask(dialog);
}

QCoro::Task<std::optional<QString>> NativeFileDialogs::chooseSaveFile(QWidget* parent,
                                                                      QString title,
                                                                      QString suggestedName,
                                                                      QString suffix) {
    auto* dialog = new QFileDialog(parent, title, suggestedName,
                                   QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(suffix);
    std::optional<QString> chosen = co_await ask(dialog);
    // The suffix is enforced whatever the operator typed.
    if (chosen && !chosen->endsWith(QChar(u'.') + suffix, Qt::CaseInsensitive)) {
        chosen = *chosen + QChar(u'.') + suffix;
    }
    co_return chosen;
}

} // namespace glimmora

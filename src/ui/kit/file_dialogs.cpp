#include "ui/kit/file_dialogs.h"

#include "base/signal_wait.h"

#include <QFileDialog>
#include <QPointer>

namespace glimmora {

namespace {

// Shows the picker window-modal and waits for its answer on the screen's own event loop.
QCoro::Task<std::optional<QString>> ask(QFileDialog* picker) {
    const QPointer<QFileDialog> dialog(picker);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await waitForSignal(dialog.data(), &QDialog::finished);
    if (!dialog || dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        co_return std::nullopt;
    }
    co_return dialog->selectedFiles().first();
}

} // namespace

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

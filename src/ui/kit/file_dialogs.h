#pragma once

#include <QCoro/QCoroTask>
#include <QFileDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace glimmora {

// The system's folder and file pickers, asked without blocking: Qt's static dialogs spin an event
// loop of their own, inside which every other sequence of the screen would run. Tests replace
// this with answers of their own.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Nothing when the operator cancels.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString title) = 0;
    // `filter` as QFileDialog's name filter, e.g. "Images (*.png *.jpg)".
    virtual QCoro::Task<std::optional<QString>> chooseFile(QWidget* parent, QString title,
                                                           QString filter) = 0;
    // A file to write, offering `suggestedName`; the path always ends in `.{suffix}`.
    virtual QCoro::Task<std::optional<QString>>
    chooseSaveFile(QWidget* parent, QString title, QString suggestedName, QString suffix) = 0;
};

// The pickers of the desktop.
class NativeFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString title) override;
    QCoro::Task<std::optional<QString>> chooseFile(QWidget* parent, QString title,
                                                   QString filter) override;
    QCoro::Task<std::optional<QString>>
    chooseSaveFile(QWidget* parent, QString title, QString suggestedName, QString suffix) override;

    // The picker on screen, if any.
    QFileDialog* openPicker() const { return m_open.data(); }

private:
    QCoro::Task<std::optional<QString>> ask(QFileDialog* picker);

    QPointer<QFileDialog> m_open;
};

} // namespace glimmora

#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace glimmora::test {

// How the operator answers Qt's own file picker.
enum class PickerAnswer {
    Typed,   // types the path into the name field and presses Enter
    Clicked, // opens the path's folder, clicks the entry, then presses the accept button
    Cancelled,
};

// The file picker on screen, if any.
inline QFileDialog* openPicker() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* picker = qobject_cast<QFileDialog*>(window); picker && picker->isVisible()) {
            return picker;
        }
    }
    return nullptr;
}

// Answers the next file picker that opens, as a person would, with real key and mouse events.
// Returns at once; the answer happens from the event loop once the picker is on screen.
inline void answerNextPicker(PickerAnswer how, const QString& path = QString(),
                             int timeoutMs = 20000) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer();
    clock->start();
    auto* stage = new int(0);
    auto* seen = new qint64(-1);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        const auto finish = [=] {
            timer->stop();
            timer->deleteLater();
            delete clock;
            delete stage;
            delete seen;
        };
        if (clock->elapsed() > timeoutMs) {
            qWarning("No file picker to answer");
            finish();
            return;
        }
        QFileDialog* picker = openPicker();
        if (!picker) {
            *seen = -1;
            return;
        }
        // Nobody answers a window within a blink of it appearing.
        if (*seen < 0) {
            *seen = clock->elapsed();
        }
        if (clock->elapsed() - *seen < 300) {
            return;
        }
        if (how == PickerAnswer::Cancelled) {
            QTest::keyClick(picker, Qt::Key_Escape);
            finish();
            return;
        }
        auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (how == PickerAnswer::Typed) {
            // A platform's native picker (Windows' own) has none of Qt's fields to type into.
            if (!name) {
                qWarning("The file picker has no name field to type into");
                finish();
                return;
            }
            name->clear();
            QTest::keyClicks(name, QDir::toNativeSeparators(path));
            QTest::keyClick(name, Qt::Key_Return);
            finish();
            return;
        }
        // Clicked: first open the folder that holds the entry, then click the entry once the
        // folder has been read, then the accept button.
        if (*stage == 0) {
            picker->setDirectory(QFileInfo(path).absolutePath());
            *stage = 1;
            return;
        }
        auto* model = picker->findChild<QFileSystemModel*>();
        auto* list = picker->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (!model || !list) {
            return;
        }
        const QModelIndex source = model->index(QFileInfo(path).absoluteFilePath());
        if (!source.isValid()) {
            return;
        }
        // The list shows the model through the picker's own sorting proxy, when it has one.
        QModelIndex shown;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex candidate = list->model()->index(row, 0, list->rootIndex());
            if (candidate.data(QFileSystemModel::FilePathRole).toString() ==
                QFileInfo(path).absoluteFilePath()) {
                shown = candidate;
            }
        }
        if (!shown.isValid()) {
            return;
        }
        list->scrollTo(shown);
        const QRect place = list->visualRect(shown);
        if (place.isEmpty()) {
            return;
        }
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
        auto* buttons = picker->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* accept = nullptr;
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                accept = qobject_cast<QPushButton*>(button);
            }
        }
        if (accept && accept->isEnabled()) {
            QTest::mouseClick(accept, Qt::LeftButton);
            finish();
        }
    });
    timer->start(30);
}

} // namespace glimmora::test

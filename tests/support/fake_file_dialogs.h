#pragma once

#include "ui/kit/file_dialogs.h"

#include <QList>

namespace glimmora::test {

// Answers the pickers as a test says, one answer per question; cancels when it has none left.
class FakeFileDialogs : public FileDialogs {
public:
    QList<std::optional<QString>> answers;
    int asked = 0;

    QCoro::Task<std::optional<QString>> chooseFolder(QWidget*, QString) override { return next(); }
    QCoro::Task<std::optional<QString>> chooseFile(QWidget*, QString, QString) override {
        return next();
    }
    // The last save question's title and offered name.
    QString saveTitle;
    QString suggestedName;
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget*, QString title, QString suggested,
                                                       QString) override {
        saveTitle = title;
        suggestedName = suggested;
        return next();
    }

private:
    QCoro::Task<std::optional<QString>> next() {
        ++asked;
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

} // namespace glimmora::test

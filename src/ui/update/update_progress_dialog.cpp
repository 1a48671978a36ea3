/*
 * Shows a spinner and a line of text while an update is being fetched, and stays open until the
 * program closes it. Escape and the window's close button are both refused while a flag is unset;
 * finish() sets that flag and then accepts the dialog.
 */
#include "ui/update/update_progress_dialog.h"

#include "ui/kit/page_chrome.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace glimmora {

UpdateProgressDialog::UpdateProgressDialog(QWidget* parent) : ThemedDialog(parent) {
    QVBoxLayout* column = makeTitledColumn(QStringLiteral("Downloading update"));
    // No buttons under the line: the bottom margin matches the sides instead.
    QMargins margins = column->contentsMargins();
    // For example, side margins of 28 would give a bottom margin of 28.
    margins.setBottom(margins.left());
    column->setContentsMargins(margins);
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    row->addWidget(new ProgressSpinner(this), 0, Qt::AlignTop);
    auto* line =
        PageChrome::label(QStringLiteral("GLIMMORA will continue when verification is complete."),
                          Theme::font(14), Theme::textMuted, this);
    line->setWordWrap(true);
    row->addWidget(line, 1, Qt::AlignVCenter);
    column->addLayout(row);
    setMinimumWidth(500);
}

void UpdateProgressDialog::finish() {
    // Set before accept(), so that a close event or a reject() arriving during the closing is let
    // through.
    m_finishing = true;
    accept();
}

void UpdateProgressDialog::reject() {
    // Escape: the download goes on and the dialog stays.
    if (m_finishing) {
        ThemedDialog::reject();
    }
}

void UpdateProgressDialog::closeEvent(QCloseEvent* event) {
    if (!m_finishing) {
        // An ignored close event leaves the window open.
        event->ignore();
        return;
    }
    ThemedDialog::closeEvent(event);
}

} // namespace glimmora

/*
 * Wraps a line edit with a label above and an error line below. User edits are passed on as
 * textEdited, and setError() shows or hides the message and recolours the input's border. The
 * error label's text is the state that restyle() reads.
 */
#include "ui/create_event/create_text_field.h"

#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace glimmora {

CreateTextField::CreateTextField(const QString& label, const QString& hint, const QString& iconName,
                                 QWidget* parent)
    : QWidget(parent), m_input(new QLineEdit(this)), m_error(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        PageChrome::label(label, Theme::font(13, QFont::DemiBold), Theme::textMuted, this));
    m_input->setPlaceholderText(hint);
    m_input->setMinimumHeight(54);
    m_input->setFont(Theme::font(15));
    m_input->addAction(QIcon(TintedIcon::pixmap(iconName, 20, Theme::color(Theme::textMuted), 2)),
                       QLineEdit::LeadingPosition);
    column->addWidget(m_input);
    m_error->setFont(Theme::font(12));
    PageChrome::setTextColor(m_error, Theme::error);
    m_error->hide();
    column->addWidget(m_error);
    // The line edit's textEdited, unlike textChanged, is not emitted for setText(), so filling the
    // input from code does not come back as a user edit.
    connect(m_input, &QLineEdit::textEdited, this, &CreateTextField::textEdited);
    restyle();
}

QString CreateTextField::text() const {
    return m_input->text();
}

void CreateTextField::setError(const QString& error) {
    // The page sets errors again on every controller change, so an unchanged one returns here and
    // spares the input a new style sheet. Visibility is compared as well as text, relative to this
    // field, so the check also works before the page is shown.
    if (error == m_error->text() && m_error->isVisibleTo(this) == !error.isEmpty()) {
        return;
    }
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    restyle();
}

QString CreateTextField::error() const {
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

// Takes the failing state from the error label, so the label's text must be set first. While
// failing, the error colour replaces both the normal border and the focus accent; focus then shows
// only in the thicker line.
void CreateTextField::restyle() {
    const bool failing = !m_error->text().isEmpty();
    m_input->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px; "
                       "padding: 0 12px; color: %3; }"
                       "QLineEdit:focus { border: 1.6px solid %4; }")
            .arg(Theme::color(Theme::surfaceHigh).name(QColor::HexArgb),
                 Theme::color(failing ? Theme::error : Theme::border).name(QColor::HexArgb),
                 Theme::color(Theme::textPrimary).name(QColor::HexArgb),
                 Theme::color(failing ? Theme::error : Theme::accent).name(QColor::HexArgb)));
}

} // namespace glimmora

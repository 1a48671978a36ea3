/*
 * Stacks a label, a clickable face and an error line into one field. The face and the optional
 * side button both end in pickRequested; the owner runs the picker and returns its result through
 * setValue(). The field itself never changes its value on a click.
 */
#include "ui/create_event/create_picker_field.h"

#include "ui/create_event/create_picker_face.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace glimmora {

CreatePickerField::CreatePickerField(const QString& label, const QString& iconName,
                                     const QString& placeholder, const QString& buttonLabel,
                                     QWidget* parent)
    : QWidget(parent),
      m_face(new CreatePickerFace(iconName, placeholder, buttonLabel.isEmpty(), this)),
      m_error(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        PageChrome::label(label, Theme::font(13, QFont::DemiBold), Theme::textMuted, this));
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(m_face, 1);
    connect(m_face, &CreatePickerFace::clicked, this, &CreatePickerField::pickRequested);
    // Without a label m_button stays null, so callers of button() must check it.
    if (!buttonLabel.isEmpty()) {
        m_button =
            new DashboardButton(buttonLabel, QString(), DashboardButtonKind::Secondary, this);
        m_button->setAction([this] { emit pickRequested(); });
        row->addWidget(m_button);
    }
    column->addLayout(row);
    m_error->setFont(Theme::font(12));
    PageChrome::setTextColor(m_error, Theme::error);
    m_error->hide();
    column->addWidget(m_error);
}

void CreatePickerField::setValue(const QString& value) {
    m_face->setValue(value);
}

QString CreatePickerField::value() const {
    return m_face->value();
}

// An empty string clears the error: the line is hidden, giving its space back to the layout, and
// the face returns to its normal border.
void CreatePickerField::setError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_face->setFailing(!error.isEmpty());
}

// Asks for visibility relative to this field, so an error is reported even while the page around
// it is not on screen.
QString CreatePickerField::error() const {
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

} // namespace glimmora

/*
 * Lets the operator write a style's name and prompt and hands them back as trimmed text. The
 * constructor lays out the fields, a hidden error label and the buttons. SAVE STYLE goes through
 * trySave(), which either shows a refusal and keeps the dialog open or accepts it; the caller then
 * reads name() and prompt().
 */
#include "ui/ai_setup/ai_style_editor_dialog.h"

#include "ui/ai_setup/ai_image_setup_controller.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace glimmora {

AiStyleEditorDialog::AiStyleEditorDialog(const QString& title, const QString& name,
                                         const QString& prompt, QWidget* parent)
    : ThemedDialog(parent), m_name(new QLineEdit(name, this)),
      m_prompt(new QPlainTextEdit(prompt, this)), m_error(new QLabel(this)),
      m_cancel(new DashboardButton(QStringLiteral("CANCEL"), QString(),
                                   DashboardButtonKind::Secondary, this)),
      m_save(new DashboardButton(QStringLiteral("SAVE STYLE"), QString(),
                                 DashboardButtonKind::Primary, this)) {
    setFixedWidth(dialogWidth);
    QVBoxLayout* column = makeTitledColumn(title, 10, 22);
    column->addSpacing(6);

    column->addWidget(PageChrome::label(QStringLiteral("Style Name"),
                                        Theme::font(13, QFont::DemiBold), Theme::textMuted, this));
    m_name->setPlaceholderText(QStringLiteral("Example: Astronaut"));
    m_name->setFont(Theme::font(15));
    m_name->setMinimumHeight(42);
    column->addWidget(m_name);
    column->addSpacing(4);

    column->addWidget(PageChrome::label(QStringLiteral("Prompt"), Theme::font(13, QFont::DemiBold),
                                        Theme::textMuted, this));
    m_prompt->setPlaceholderText(
        QStringLiteral("Describe how the photographed guest should be transformed..."));
    m_prompt->setFont(Theme::font(14));
    // Tab moves on to the next control instead of putting a tab character into the prompt.
    m_prompt->setTabChangesFocus(true);
    // Measured after setFont(), since the height bounds depend on the line spacing of the font.
    // With a spacing of 20 and a frame width of 1, the extra is 2 * (1 + 6) = 14, so the field is
    // 174 to 294 pixels high.
    const int line = QFontMetrics(m_prompt->font()).lineSpacing();
    const int frame = 2 * (m_prompt->frameWidth() + 6);
    m_prompt->setMinimumHeight(minPromptLines * line + frame);
    m_prompt->setMaximumHeight(maxPromptLines * line + frame);
    column->addWidget(m_prompt, 1);

    auto* note = PageChrome::label(QStringLiteral("This prompt is operator-only. Guests will only "
                                                  "see the style name/cover in the guest flow."),
                                   Theme::font(13), Theme::textFaint, this);
    note->setWordWrap(true);
    column->addWidget(note);
    m_error->setFont(Theme::font(13, QFont::DemiBold));
    PageChrome::setTextColor(m_error, Theme::error);
    m_error->setWordWrap(true);
    // Hidden until a save is refused; errorText() relies on this to tell whether there is an
    // error.
    m_error->hide();
    column->addWidget(m_error);
    addButtonRow(column, {m_cancel, m_save});
    m_cancel->setAction([this] { reject(); });
    m_save->setAction([this] { trySave(); });
}

QString AiStyleEditorDialog::name() const {
    return m_name->text().trimmed();
}

QString AiStyleEditorDialog::prompt() const {
    return m_prompt->toPlainText().trimmed();
}

QString AiStyleEditorDialog::errorText() const {
    // isVisibleTo() ignores whether the dialog itself is on screen, so a refusal is also reported
    // while the dialog is not shown.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void AiStyleEditorDialog::trySave() {
    // The check gets the same trimmed values the caller will read, so a name made of blanks is
    // judged as an empty one.
    const std::optional<QString> error = AiImageSetupController::editorError(name(), prompt());
    if (error) {
        m_error->setText(*error);
        m_error->show();
        return;
    }
    accept();
}

} // namespace glimmora

#pragma once

#include "ui/kit/themed_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace glimmora {

class DashboardButton;

// The style editor: a name and a prompt. SAVE STYLE closes it only with a name and prompt the
// screen accepts, and shows the refusal in red otherwise; CANCEL closes it without a result.
class AiStyleEditorDialog : public ThemedDialog {
    Q_OBJECT

public:
    static constexpr int dialogWidth = 680;
    static constexpr int minPromptLines = 8;
    static constexpr int maxPromptLines = 14;

    // `title` is "Create Custom Style" or "Edit AI Style".
    AiStyleEditorDialog(const QString& title, const QString& name, const QString& prompt,
                        QWidget* parent = nullptr);

    // Trimmed, once accepted.
    QString name() const;
    QString prompt() const;

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* promptField() const { return m_prompt; }
    DashboardButton* saveButton() const { return m_save; }
    DashboardButton* cancelButton() const { return m_cancel; }
    // The refusal shown, or empty.
    QString errorText() const;

private:
    void trySave();

    QLineEdit* m_name;
    QPlainTextEdit* m_prompt;
    QLabel* m_error;
    DashboardButton* m_cancel;
    DashboardButton* m_save;
};

} // namespace glimmora

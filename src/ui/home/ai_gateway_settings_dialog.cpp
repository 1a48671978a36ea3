/*
 * Builds the form for a gateway address, an extra CA certificate and an account key, and hands the
 * work on them to a controller. The fields are read once, when save() starts. The controller's
 * state comes back through its changed signal into refresh(), which updates the key state, the
 * buttons and the error line. Saving and choosing a certificate are coroutines that can resume
 * after the dialog is gone, so both check a QPointer before they touch a widget.
 */
#include "ui/home/ai_gateway_settings_dialog.h"

#include "ui/kit/dashboard_button.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>

namespace glimmora {

namespace {

// The label wraps, so a long text grows downwards instead of forcing the dialog wider. The parent
// owns it.
QLabel* note(const QString& text, QRgb color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    PageChrome::setTextColor(label, color);
    return label;
}

} // namespace

// The file-choosing lambda captures this and reads m_dialogs only when a file is asked for, so it
// depends on the dialog being alive at that moment. The controller is a child of the dialog and
// goes with it. All widgets are created before the signals are connected, because refresh() uses
// several of them without a null check.
AiGatewaySettingsDialog::AiGatewaySettingsDialog(
    std::shared_ptr<KeychainCredentialProvider> provider, QSettings& settings,
    std::function<void(const AiGatewaySettings&)> apply, std::shared_ptr<FileDialogs> dialogs,
    QWidget* parent)
    : ThemedDialog(parent), m_dialogs(std::move(dialogs)),
      m_controller(new AiGatewaySettingsController(
          std::move(provider), settings, std::move(apply),
          [this](QString title, QString filter) {
              return m_dialogs->chooseFile(this, std::move(title), std::move(filter));
          },
          this)) {
    setWindowTitle(QStringLiteral("AI Gateway"));
    setObjectName(QStringLiteral("aiGatewaySettingsDialog"));
    // Wide enough for the fields' hints, which say what each field is for.
    setMinimumWidth(660);
    // Only the address and the certificate path are prefilled from here; the account key field
    // starts empty.
    const AiGatewaySettings& current = m_controller->initial();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 20);
    root->setSpacing(14);
    auto* title = note(QStringLiteral("AI Gateway"), Theme::textPrimary, this);
    title->setFont(Theme::font(20, QFont::Bold));
    root->addWidget(title);
    root->addWidget(note(QStringLiteral("Guest photos that ask for an AI style go to this "
                                        "gateway. Without an address, AI styles are off and "
                                        "everything else works as usual."),
                         Theme::textMuted, this));

    auto* form = new QFormLayout();
    form->setSpacing(10);
    m_baseUrl = new QLineEdit(current.baseUrl, this);
    m_baseUrl->setObjectName(QStringLiteral("baseUrlField"));
    m_baseUrl->setPlaceholderText(QStringLiteral("https://gateway.example.com"));
    form->addRow(QStringLiteral("Gateway address"), m_baseUrl);

    auto* certificateRow = new QHBoxLayout();
    m_certificate = new QLineEdit(current.extraCaCertificateFile, this);
    m_certificate->setObjectName(QStringLiteral("certificateField"));
    m_certificate->setPlaceholderText(QStringLiteral("Only for a private gateway"));
    m_browse = new DashboardButton(QStringLiteral("BROWSE"), QStringLiteral("folder_open"),
                                   DashboardButtonKind::Secondary, this);
    // The coroutine runs on after the click returns. The empty callback is there because nothing
    // is left to do when it ends.
    m_browse->setAction([this] { QCoro::connect(chooseCertificate(), this, [] {}); });
    certificateRow->addWidget(m_certificate, 1);
    certificateRow->addWidget(m_browse);
    form->addRow(QStringLiteral("Extra CA certificate"), certificateRow);

    m_accountKey = new QLineEdit(this);
    m_accountKey->setObjectName(QStringLiteral("accountKeyField"));
    m_accountKey->setEchoMode(QLineEdit::Password);
    m_accountKey->setPlaceholderText(QStringLiteral("Enter a new account key"));
    form->addRow(QStringLiteral("Account key"), m_accountKey);
    root->addLayout(form);

    m_keyState = note(QString(), Theme::textMuted, this);
    m_keyState->setObjectName(QStringLiteral("keyStateLabel"));
    root->addWidget(m_keyState);
    m_removeKey = new DashboardButton(QStringLiteral("REMOVE KEY"), QString(),
                                      DashboardButtonKind::Secondary, this);
    m_removeKey->setObjectName(QStringLiteral("removeKeyButton"));

    m_error = note(QString(), Theme::error, this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    // Hidden while there is no error, so that the layout reserves no room for an empty line;
    // refresh() shows it.
    m_error->hide();
    root->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_removeKey);
    // The stretch sets REMOVE KEY apart from CANCEL and SAVE at the other end of the row.
    buttons->addStretch(1);
    m_cancel = new DashboardButton(QStringLiteral("CANCEL"), QString(),
                                   DashboardButtonKind::Secondary, this);
    m_save =
        new DashboardButton(QStringLiteral("SAVE"), QString(), DashboardButtonKind::Primary, this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    root->addLayout(buttons);

    m_cancel->setAction([this] { reject(); });
    m_save->setAction([this] { QCoro::connect(save(), this, [] {}); });
    // Enter in a field saves, as the default button of a stock dialog would.
    for (QLineEdit* field : {m_baseUrl, m_certificate, m_accountKey}) {
        // Goes through the button's click rather than calling save() directly, so Enter does
        // nothing while the button is disabled.
        connect(field, &QLineEdit::returnPressed, m_save, &QAbstractButton::click);
    }
    connect(m_controller, &AiGatewaySettingsController::changed, this,
            &AiGatewaySettingsDialog::refresh);
    // save() passes the field's text on as its own QString, so clearing the field here does not
    // alter the key being stored.
    connect(m_controller, &AiGatewaySettingsController::accountKeyTaken, m_accountKey,
            &QLineEdit::clear);
    // Started last, after the connections above, so that a changed signal sent while the key's
    // place is being read already reaches refresh().
    QCoro::connect(m_controller->refreshKeyState(), this, [] {});
}

// Runs on each changed signal and sets everything from the controller's present state, so it can
// be called repeatedly and in any order with other updates.
void AiGatewaySettingsDialog::refresh() {
    m_keyState->setText(m_controller->keyStateText());
    // The action is replaced each time: a removal while the controller allows one, otherwise an
    // empty function, so that the button holds no removal to start.
    m_removeKey->setAction(m_controller->canRemoveKey() ? std::function<void()>([this] {
        QCoro::connect(m_controller->removeKey(), this, [] {});
    })
                                                        : std::function<void()>());
    m_save->setBusy(m_controller->isBusy());
    // The signal also comes for changes that leave the error as it was. Comparing first keeps
    // those from resizing a dialog the operator may have resized by hand.
    if (m_error->text() != m_controller->error()) {
        m_error->setText(m_controller->error());
        m_error->setVisible(!m_controller->error().isEmpty());
        // Grows with the error line instead of squeezing the fields.
        adjustSize();
    }
}

QCoro::Task<> AiGatewaySettingsDialog::save() {
    // The dialog can be destroyed while the save is awaited. The pointer lives in the coroutine's
    // frame and turns null then, so it can still be tested when this no longer points to a live
    // object.
    const QPointer<AiGatewaySettingsDialog> shown(this);
    // The three texts are copied before the coroutine suspends, so typing during the save does not
    // change what is saved.
    const auto outcome = co_await m_controller->save(
        AiGatewaySettings{m_baseUrl->text(), m_certificate->text()}, m_accountKey->text());
    if (!shown) {
        co_return;
    }
    switch (outcome) {
    // The dialog stays open with its fields as they are, and refresh() shows the controller's
    // reason if there is one.
    case AiGatewaySettingsController::SaveOutcome::NotSaved:
        break;
    case AiGatewaySettingsController::SaveOutcome::Saved:
        accept();
        break;
    case AiGatewaySettingsController::SaveOutcome::SavedForThisRunOnly:
        // Stays open so the operator reads that the key will not survive a restart.
        m_cancel->setLabel(QStringLiteral("CLOSE"));
        break;
    }
}

QCoro::Task<> AiGatewaySettingsDialog::chooseCertificate() {
    const QPointer<AiGatewaySettingsDialog> shown(this);
    const std::optional<QString> file = co_await m_controller->chooseCertificate();
    // A cancelled choice gives no value and leaves the path already in the field untouched. A
    // chosen path only fills the field; it is stored with the next save.
    if (shown && file) {
        m_certificate->setText(*file);
    }
}

} // namespace glimmora

/*
 * Builds the dialog that asks whether to install a new version. It shows the version line, then
 * the release notes if there are some, either directly or in a scroll area when they are too tall,
 * and last the two buttons. The choice leaves the dialog only as its accepted or rejected result.
 */
#include "ui/update/update_offer_dialog.h"

#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glimmora {

namespace {

constexpr int dialogWidth = 540;
// Inside the dialogs' side margins of 28.
constexpr int contentWidth = dialogWidth - 2 * 28;
// Tallest the notes may get before they scroll. The content is 540 - 2 * 28 = 484 pixels wide, so
// notes that wrap to 300 pixels at that width scroll inside a 240 pixel area, while notes of 200
// pixels are added as they are.
constexpr int maxNotesHeight = 240;

} // namespace

UpdateOfferDialog::UpdateOfferDialog(const QString& versionText,
                                     const std::optional<QString>& releaseNotes, QWidget* parent)
    : ThemedDialog(parent),
      m_versionLine(QStringLiteral("Version %1 is available.").arg(versionText)),
      m_later(new DashboardButton(QStringLiteral("Later"), QString(),
                                  DashboardButtonKind::Secondary, this)),
      m_update(new DashboardButton(QStringLiteral("Update Now"), QStringLiteral("download"),
                                   DashboardButtonKind::Primary, this)) {
    QVBoxLayout* column = makeTitledColumn(QStringLiteral("GLIMMORA Update Available"), 12);
    auto* version = PageChrome::label(m_versionLine, Theme::font(15, QFont::DemiBold),
                                      Theme::textPrimary, this);
    version->setObjectName(QStringLiteral("updateVersionLine"));
    column->addWidget(version);

    // Without notes the buttons follow the version line directly.
    if (releaseNotes) {
        auto* notes = PageChrome::label(*releaseNotes, Theme::font(14), Theme::textMuted, this);
        notes->setObjectName(QStringLiteral("updateReleaseNotes"));
        notes->setWordWrap(true);
        // The notes come from the update's manifest; as plain text, any markup in them is shown
        // literally instead of being rendered.
        notes->setTextFormat(Qt::PlainText);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Notes run up to 2,000 characters: long ones scroll instead of growing off screen.
        if (notes->heightForWidth(contentWidth) <= maxNotesHeight) {
            column->addWidget(notes);
        } else {
            auto* scroll = new QScrollArea(this);
            // The scroll area takes ownership of the label.
            scroll->setWidget(notes);
            // The label follows the viewport's width, so its text wraps there; this is why the
            // horizontal bar can stay off.
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setFixedHeight(maxNotesHeight);
            scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                                 "{ background: transparent; }"));
            column->addWidget(scroll);
        }
    }
    setFixedWidth(dialogWidth);
    addButtonRow(column, {m_later, m_update});
    // Rejecting makes offerUpdate() give false, so no install starts.
    m_later->setAction([this] { reject(); });
    m_update->setAction([this] { accept(); });
}

} // namespace glimmora

#pragma once

#include "ui/kit/themed_dialog.h"

#include <optional>

namespace glimmora {

class DashboardButton;

// "GLIMMORA Update Available": the new version and its release notes; UPDATE NOW accepts,
// LATER or any other way out rejects.
class UpdateOfferDialog : public ThemedDialog {
    Q_OBJECT

public:
    UpdateOfferDialog(const QString& versionText, const std::optional<QString>& releaseNotes,
                      QWidget* parent = nullptr);

    QString versionLine() const { return m_versionLine; }
    DashboardButton* laterButton() const { return m_later; }
    DashboardButton* updateButton() const { return m_update; }

private:
    QString m_versionLine;
    DashboardButton* m_later;
    DashboardButton* m_update;
};

} // namespace glimmora

/*
 * Lays out two buttons in one row or two, depending on the width it is given. A resize makes the
 * choice, and minimumSizeHint reports the height of the arrangement then in force, but a width
 * that always allows stacking.
 */
#include "ui/design_setup/shape_file_actions.h"

#include "ui/kit/dashboard_button.h"

#include <QResizeEvent>

#include <algorithm>

namespace glimmora {

ShapeFileActions::ShapeFileActions(QWidget* parent)
    // Arranged here, by the buttons' own widths as well as the threshold.
    : ResponsiveRow(0, spacing, parent),
      m_import(new DashboardButton(QStringLiteral("IMPORT CUSTOM"), QStringLiteral("folder_open"),
                                   DashboardButtonKind::Secondary, this)),
      m_download(new DashboardButton(QStringLiteral("DOWNLOAD TEMPLATE"),
                                     QStringLiteral("download"), DashboardButtonKind::Secondary,
                                     this)) {
    addWidget(m_import, 1);
    addWidget(m_download, 1);
}

// Reporting the sum of the widths would stop a layout from ever narrowing the row enough to stack
// it. With two buttons 40 high, the height is 40 side by side and 90 stacked.
QSize ShapeFileActions::minimumSizeHint() const {
    const QSize import = m_import->minimumSizeHint();
    const QSize download = m_download->minimumSizeHint();
    const int height = isSideBySide() ? std::max(import.height(), download.height())
                                      : import.height() + spacing + download.height();
    return {std::max(import.width(), download.width()), height};
}

// The base class handles the event first, so the arrangement chosen here is the one that stands.
void ShapeFileActions::resizeEvent(QResizeEvent* event) {
    ResponsiveRow::resizeEvent(event);
    // Buttons of 170 and 230 need 410, so the 430 threshold decides; buttons of 200 and 250 need
    // 460, and the row stays stacked until it is that wide.
    const int bothWhole =
        m_import->minimumSizeHint().width() + spacing + m_download->minimumSizeHint().width();
    setSideBySide(event->size().width() >= std::max(sideBySideFrom, bothWhole));
}

} // namespace glimmora

#include "ui/design_setup/shape_file_actions.h"

#include "ui/kit/dashboard_button.h"

namespace glimmora {

ShapeFileActions::ShapeFileActions(QWidget* parent)
    : ResponsiveRow(sideBySideFrom, 10, parent),
      m_import(new DashboardButton(QStringLiteral("IMPORT CUSTOM"), QStringLiteral("folder_open"),
                                   DashboardButtonKind::Secondary, this)),
      m_download(new DashboardButton(QStringLiteral("DOWNLOAD TEMPLATE"),
                                     QStringLiteral("download"), DashboardButtonKind::Secondary,
                                     this)) {
    addWidget(m_import, 1);
    addWidget(m_download, 1);
}

} // namespace glimmora

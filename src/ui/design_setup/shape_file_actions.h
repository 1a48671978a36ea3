#pragma once

#include "ui/kit/responsive_row.h"

namespace glimmora {

class DashboardButton;

// The photo shape's two file actions, side by side from 430 wide: IMPORT CUSTOM for the custom
// shape, DOWNLOAD TEMPLATE for every other shape.
class ShapeFileActions : public ResponsiveRow {
    Q_OBJECT

public:
    static constexpr int sideBySideFrom = 430;

    explicit ShapeFileActions(QWidget* parent = nullptr);

    DashboardButton* importButton() const { return m_import; }
    DashboardButton* downloadButton() const { return m_download; }

private:
    DashboardButton* m_import;
    DashboardButton* m_download;
};

} // namespace glimmora

#pragma once

#include "ui/kit/responsive_row.h"

namespace glimmora {

class DashboardButton;

// The photo shape's two file actions, side by side from 430 wide when both fit there whole,
// else stacked: IMPORT CUSTOM for the custom shape, DOWNLOAD TEMPLATE for every other shape.
class ShapeFileActions : public ResponsiveRow {
    Q_OBJECT

public:
    static constexpr int sideBySideFrom = 430;
    static constexpr int spacing = 10;

    explicit ShapeFileActions(QWidget* parent = nullptr);

    DashboardButton* importButton() const { return m_import; }
    DashboardButton* downloadButton() const { return m_download; }

    // Stacked, the row needs no more than its widest button: a column may narrow it, and it
    // then stacks, however it is arranged now.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DashboardButton* m_import;
    DashboardButton* m_download;
};

} // namespace glimmora

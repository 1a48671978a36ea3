#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace glimmora {

class DashboardButton;

class CentredColumn;
class StartActionCard;

// The operator's first screen: the product mark and the two ways to begin,
// creating an event or loading one.
class OperatorHomePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxContentWidth = 900;
    // Cards sit side by side when the content is wider than this.
    static constexpr int sideBySideMinWidth = 720;
    // Pages at least this wide get the wide side margin.
    static constexpr int wideMarginMinWidth = 680;
    static constexpr int wideMargin = 40;
    static constexpr int narrowMargin = 20;
    static constexpr int symbolSide = 52;

    explicit OperatorHomePage(QWidget* parent = nullptr);

    StartActionCard* createEventCard() const { return m_createCard; }
    StartActionCard* loadEventCard() const { return m_loadCard; }
    DashboardButton* aiGatewayButton() const { return m_aiGateway; }
    bool cardsSideBySide() const { return m_sideBySide; }
    int sideMargin() const { return m_margin; }

signals:
    void createEventRequested();
    void loadEventRequested();
    void aiGatewaySettingsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildBody();
    QWidget* buildHero();
    void updateResponsiveLayout();

    QHBoxLayout* m_topBarLayout = nullptr;
    QBoxLayout* m_cardsLayout = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    CentredColumn* m_body = nullptr;
    StartActionCard* m_createCard = nullptr;
    StartActionCard* m_loadCard = nullptr;
    DashboardButton* m_aiGateway = nullptr;
    bool m_sideBySide = false;
    int m_margin = narrowMargin;
};

} // namespace glimmora

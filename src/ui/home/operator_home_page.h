#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace glimmora {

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

    StartActionCard* createEventCard() const { return createCard; }
    StartActionCard* loadEventCard() const { return loadCard; }
    QPushButton* aiGatewayButton() const { return aiGateway; }
    bool cardsSideBySide() const { return sideBySide; }
    int sideMargin() const { return margin; }

signals:
    void createEventRequested();
    void loadEventRequested();
    void aiGatewaySettingsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildBody();
    QWidget* buildHero();
    void updateResponsiveLayout();
    void updateBodyInsets();

    QHBoxLayout* topBarLayout = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
    QBoxLayout* cardsLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* bodyContent = nullptr;
    StartActionCard* createCard = nullptr;
    StartActionCard* loadCard = nullptr;
    QPushButton* aiGateway = nullptr;
    bool sideBySide = false;
    int margin = narrowMargin;
};

} // namespace glimmora

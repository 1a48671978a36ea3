#pragma once

#include <QFrame>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace glimmora {

// A titled panel of the dashboard: an icon and a title, an optional badge beside the title, an
// optional action at the right end of the title row, and the content below. A highlighted card
// has an accent border and glow; every card brightens slightly under the mouse.
class DashboardCard : public QFrame {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 18;
    // Kept around every card, highlighted or not, so that cards line up either way.
    static constexpr int glowMargin = 6;
    // Between the glow margin and the title and content.
    static constexpr int padding = 20;

    DashboardCard(const QString& title, const QString& iconName, QWidget* parent = nullptr);

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    // Beside the title; nullptr removes the old one. The card owns it.
    void setBadge(QWidget* badge);
    QWidget* badge() const { return m_badge; }
    // At the right end of the title row; nullptr removes the old one. The card owns it.
    void setAction(QWidget* action);
    QWidget* action() const { return m_action; }
    QVBoxLayout* contentLayout() { return m_content; }
    void setTitle(const QString& title);
    QString title() const;

    // Current painting state, for tests.
    QColor fillColor() const;
    QColor borderColor() const;
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void replace(QPointer<QWidget>& slot, QWidget* widget, bool besideTitle);
    void updateIcon();

    QString m_iconName;
    QLabel* m_icon;
    QLabel* m_title;
    QHBoxLayout* m_titleRow;
    QVBoxLayout* m_content;
    QPointer<QWidget> m_badge;
    QPointer<QWidget> m_action;
    bool m_highlighted = false;
    bool m_hovered = false;
};

} // namespace glimmora

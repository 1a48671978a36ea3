#pragma once

#include "event/event_ai_style.h"

#include <QFrame>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace glimmora {

class ClampedText;
class DashboardButton;
class ToggleSwitch;

// One AI style on the setup screen: its icon, name, sync label, switch, prompt and the EDIT and
// DELETE buttons. A disabled style fades to 62% with a faint white border instead of the violet.
class AiStyleCard : public QFrame {
    Q_OBJECT

public:
    static constexpr int cardHeight = 242;
    static constexpr qreal disabledOpacity = 0.62;
    static constexpr int fadeMs = 160;
    static constexpr int promptLines = 5;

    explicit AiStyleCard(const EventAiStyle& style, QWidget* parent = nullptr);

    void setStyle(const EventAiStyle& style);
    const EventAiStyle& style() const { return m_style; }
    // While a save runs the card cannot be changed.
    void setLocked(bool locked);

    // Parts and painting state, for tests.
    QString labelText() const;
    ToggleSwitch* enabledSwitch() const { return m_switch; }
    DashboardButton* editButton() const { return m_edit; }
    DashboardButton* deleteButton() const { return m_delete; }
    ClampedText* promptText() const { return m_prompt; }
    ClampedText* nameText() const { return m_name; }
    qreal contentOpacity() const { return m_opacity; }
    QColor borderColor() const;

    // The icon of a style: its template's, or the magic wand for a style of its own.
    static QString iconFor(const EventAiStyle& style);

signals:
    void enabledToggled(const QString& styleId, bool enabled);
    void editRequested(const QString& styleId);
    void deleteRequested(const QString& styleId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyOpacity(qreal opacity);

    EventAiStyle m_style;
    QLabel* m_icon;
    ClampedText* m_name;
    ClampedText* m_label;
    ToggleSwitch* m_switch;
    ClampedText* m_prompt;
    DashboardButton* m_edit;
    DashboardButton* m_delete;
    QGraphicsOpacityEffect* m_effect;
    QVariantAnimation* m_fade;
    qreal m_opacity = 1;
    bool m_locked = false;
};

} // namespace glimmora

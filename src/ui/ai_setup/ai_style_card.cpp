/*
 * Shows one style as a card and reports what the operator asks for, without changing the style
 * itself. The card keeps its own copy, and its signals carry that copy's id; the new state comes
 * back through setStyle(), which updates the texts, icon and switch and fades the card when the
 * style was switched on or off. The opacity has a single path, applyOpacity(), used by both the
 * animation and the constructor.
 */
#include "ui/ai_setup/ai_style_card.h"

#include "ai/ai_template_library.h"
#include "ui/ai_setup/ai_image_setup_controller.h"
#include "ui/ai_setup/clamped_text.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"
#include "ui/kit/toggle_switch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace glimmora {

namespace {

constexpr int radius = 18;
constexpr int iconSide = 22;

} // namespace

AiStyleCard::AiStyleCard(const EventAiStyle& style, QWidget* parent)
    : QFrame(parent), m_icon(new QLabel(this)),
      m_name(new ClampedText(1, Theme::textPrimary, this)),
      m_label(new ClampedText(1, Theme::live, this)), m_switch(new ToggleSwitch(this)),
      m_prompt(new ClampedText(promptLines, Theme::textMuted, this)),
      m_edit(new DashboardButton(QStringLiteral("EDIT"), QStringLiteral("edit"),
                                 DashboardButtonKind::Secondary, this)),
      m_delete(new DashboardButton(QStringLiteral("DELETE"), QString(),
                                   DashboardButtonKind::Secondary, this)),
      m_effect(new QGraphicsOpacityEffect(this)), m_fade(new QVariantAnimation(this)) {
    // With a fixed height the prompt, which has the column's only stretch, takes what the other
    // rows leave, and cards in a grid row line up whatever their text.
    setFixedHeight(cardHeight);
    setMinimumWidth(260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    auto* badge = new QWidget(this);
    badge->setObjectName(QStringLiteral("iconBadge"));
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("#iconBadge { background: %1; border-radius: 12px; }")
                             .arg(Theme::color(Theme::accentTint).name(QColor::HexArgb)));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    head->addWidget(badge);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    // The switch shares the name's line, so the label below gets the card's whole width.
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(10);
    m_name->setFont(Theme::font(17, QFont::Bold));
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    titles->addLayout(nameRow);
    m_label->setFont(Theme::font(11, QFont::Bold));
    titles->addWidget(m_label);
    head->addLayout(titles, 1);
    column->addLayout(head);

    m_prompt->setFont(Theme::font(13));
    column->addWidget(m_prompt, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addWidget(m_edit, 1);
    buttons->addWidget(m_delete, 1);
    column->addLayout(buttons);

    // The effect dims the children too; the border is painted by the card itself.
    m_effect->setOpacity(1);
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    m_fade->setDuration(fadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyOpacity(value.toReal()); });

    connect(m_switch, &QAbstractButton::toggled, this, [this](bool enabled) {
        // Reports only a state that differs from the stored style. m_style is left as it is until
        // setStyle() brings the accepted value.
        if (enabled != m_style.enabled()) {
            emit enabledToggled(m_style.id(), enabled);
        }
    });
    m_edit->setAction([this] { emit editRequested(m_style.id()); });
    m_delete->setAction([this] { emit deleteRequested(m_style.id()); });

    // Stored before setStyle() so that it compares the style with itself and starts no fade. The
    // opacity is then set directly, and a new card for a switched-off style appears dimmed from
    // the start.
    m_style = style;
    setStyle(style);
    m_fade->stop();
    applyOpacity(style.enabled() ? 1 : disabledOpacity);
}

// A style whose template is in the library gets that template's icon, named "template_" plus the
// id; any other falls back to the wand.
QString AiStyleCard::iconFor(const EventAiStyle& style) {
    if (const AiTemplateDefinition* found = AiTemplateLibrary::findTemplate(style.templateId())) {
        return QStringLiteral("template_") + found->id;
    }
    return QStringLiteral("magic_wand");
}

void AiStyleCard::setStyle(const EventAiStyle& style) {
    // Must be read before m_style is overwritten, or the two would always be equal and no fade
    // would run.
    const bool faded = m_style.enabled() != style.enabled();
    m_style = style;
    m_icon->setPixmap(TintedIcon::pixmap(iconFor(style), iconSide, Theme::color(Theme::accentSoft),
                                         devicePixelRatioF()));
    m_name->setFullText(style.name());
    const bool synced = !AiImageSetupController::needsSync(style);
    m_label->setFullText(AiImageSetupController::styleLabel(style));
    m_label->setColor(synced ? Theme::live : Theme::paused);
    {
        // Keeps the switch from announcing a value that was set by code as though the operator had
        // toggled it.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(style.enabled());
    }
    m_prompt->setFullText(style.prompt());
    if (faded) {
        m_fade->stop();
        // Starts from the opacity now on screen, not from the end of the previous fade. If a
        // fade-out is stopped at 0.8, the way back runs from 0.8 to 1 without a jump.
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(style.enabled() ? 1.0 : disabledOpacity);
        m_fade->start();
    }
    // The border's colour and width depend on the enabled state and are painted by the card, so it
    // needs a repaint of its own.
    update();
}

// Locking takes the actions away and unlocking sets them anew. They read the id from m_style when
// clicked, so they follow a later setStyle().
void AiStyleCard::setLocked(bool locked) {
    m_locked = locked;
    m_switch->setEnabled(!locked);
    m_edit->setAction(locked ? std::function<void()>()
                             : std::function<void()>([this] { emit editRequested(m_style.id()); }));
    m_delete->setAction(locked ? std::function<void()>() : std::function<void()>([this] {
        emit deleteRequested(m_style.id());
    }));
}

QString AiStyleCard::labelText() const {
    return m_label->fullText();
}

QColor AiStyleCard::borderColor() const {
    return m_style.enabled() ? Theme::color(Theme::accent) : Theme::overlay(30);
}

void AiStyleCard::applyOpacity(qreal opacity) {
    // Remembered so that the next fade can begin here.
    m_opacity = opacity;
    m_effect->setOpacity(opacity);
    // A full-opacity effect only costs an extra pass.
    m_effect->setEnabled(opacity < 1);
}

void AiStyleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(borderColor(), m_style.enabled() ? 1.5 : 1));
    p.setBrush(Theme::color(Theme::surface));
    // The inset of 1 px leaves room for the pen, which is centred on the path: at 1.5 px wide it
    // reaches 0.75 px outwards and is not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
}

} // namespace glimmora

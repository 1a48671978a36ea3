#pragma once

#include "ai/ai_template_library.h"
#include "ui/kit/focus_ring_button.h"

#include <QFont>

namespace glimmora {

// One template of the chooser: its icon, title and subtitle. A template already used by a style
// reads "Already added", dimmed, and cannot be chosen.
class AiTemplateTile : public FocusRingButton {
    Q_OBJECT

public:
    static constexpr int maxTileWidth = 250;
    static constexpr qreal aspectRatio = 1.42;

    AiTemplateTile(const AiTemplateDefinition& definition, bool added, QWidget* parent = nullptr);

    const QString& templateId() const { return m_templateId; }
    bool isAdded() const { return m_added; }
    QString subtitleText() const;
    // The title as the tile's width lets it be drawn, and in what type.
    QString shownTitle() const;
    QFont titleFont() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_templateId;
    QString m_title;
    QString m_subtitle;
    bool m_added;
    bool m_hovered = false;
};

} // namespace glimmora

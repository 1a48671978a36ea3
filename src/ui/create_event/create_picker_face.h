#pragma once

#include "ui/kit/focus_ring_button.h"

namespace glimmora {

// The face of a picker field: its icon and the chosen value, or the placeholder faintly.
class CreatePickerFace : public FocusRingButton {
    Q_OBJECT

public:
    CreatePickerFace(const QString& iconName, const QString& placeholder, bool expandIcon,
                     QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return m_value; }
    void setFailing(bool failing);

    QSize sizeHint() const override { return {280, 54}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_iconName;
    QString m_placeholder;
    bool m_expandIcon;
    QString m_value;
    bool m_failing = false;
    bool m_hovered = false;
};

} // namespace glimmora

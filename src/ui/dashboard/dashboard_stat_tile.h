#pragma once

#include <QWidget>

class QVariantAnimation;

namespace glimmora {

// One number of the dashboard with its label and icon; a changed number fades in.
class DashboardStatTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int fadeMs = 300;

    DashboardStatTile(const QString& label, const QString& iconName, QWidget* parent = nullptr);

    void setValue(int value);
    int value() const { return m_value; }
    // A short line beside the number; nothing when empty.
    void setNote(const QString& note);
    const QString& note() const { return m_note; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_iconName;
    int m_value = 0;
    QString m_note;
    double m_opacity = 1;
    QVariantAnimation* m_fade;
};

} // namespace glimmora

#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace glimmora {

class ResponsiveRow;

// The font, colour and Y adjustment of one design text ("Name" or "Message").
class TextSettingGroup : public QWidget {
    Q_OBJECT

public:
    static const QStringList& colorNames();

    TextSettingGroup(const QString& title, const QString& yHint, QWidget* parent = nullptr);

    // A value that is not among the entries shows the first entry and stays as it is until one
    // is picked.
    void setValues(const QString& font, const QString& color, double yAdjustment);
    QComboBox* fontBox() const { return m_font; }
    QComboBox* colorBox() const { return m_color; }
    QLineEdit* yField() const { return m_y; }

signals:
    void fontPicked(const QString& font);
    void colorPicked(const QString& color);
    void yAdjustmentEdited(const QString& text);

private:
    QComboBox* m_font;
    QComboBox* m_color;
    QLineEdit* m_y;
    bool m_yShown = false;
};

} // namespace glimmora

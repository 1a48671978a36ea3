#pragma once

#include <QWidget>

namespace glimmora {

class ProgressSpinner;
class QrCodeView;

// The white square of the connection card: the join link's QR code, a spinner while the link is
// being made, or an icon saying why there is none.
class JoinCodeSquare : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 174;

    explicit JoinCodeSquare(QWidget* parent = nullptr);

    void showCode(const QString& joinUrl);
    void showWaiting();
    // "wifi_off", "lock" or "pause".
    void showIcon(const QString& iconName);

    QString code() const;
    QString iconName() const { return m_iconName; }
    bool isWaiting() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QrCodeView* m_code;
    ProgressSpinner* m_spinner;
    QString m_iconName;
};

} // namespace glimmora

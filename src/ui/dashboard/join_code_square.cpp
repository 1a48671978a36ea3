/*
 * Switches a fixed square between a QR code, a spinner and an icon. The code and the spinner are
 * child widgets over the painted background, while the icon is painted by the square itself. There
 * is no mode field: the children's visibility and the icon name are the state, so each show method
 * sets all three parts to keep them exclusive.
 */
#include "ui/dashboard/join_code_square.h"

#include "ui/dashboard/qr_code_view.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QPainter>

namespace glimmora {

namespace {

constexpr int iconSide = 64;
constexpr int codeInset = 6;

} // namespace

JoinCodeSquare::JoinCodeSquare(QWidget* parent)
    : QWidget(parent), m_code(new QrCodeView(this)), m_spinner(new ProgressSpinner(this)) {
    setFixedSize(side, side);
    // setFixedSize() has already resized the square, so rect() is 174 by 174 and the code gets 162
    // by 162.
    m_code->setGeometry(rect().adjusted(codeInset, codeInset, -codeInset, -codeInset));
    m_spinner->move((side - ProgressSpinner::side) / 2, (side - ProgressSpinner::side) / 2);
    showWaiting();
}

void JoinCodeSquare::showCode(const QString& joinUrl) {
    m_iconName.clear();
    m_spinner->hide();
    m_code->setText(joinUrl);
    m_code->show();
    update();
}

void JoinCodeSquare::showWaiting() {
    m_iconName.clear();
    m_code->hide();
    m_code->setText(QString());
    m_spinner->show();
    update();
}

void JoinCodeSquare::showIcon(const QString& iconName) {
    m_iconName = iconName;
    m_code->hide();
    m_code->setText(QString());
    m_spinner->hide();
    update();
}

QString JoinCodeSquare::code() const {
    // isVisibleTo() asks whether the code would show if the square did, so the answer holds before
    // the window is on screen.
    return m_code->isVisibleTo(this) ? m_code->text() : QString();
}

bool JoinCodeSquare::isWaiting() const {
    return m_spinner->isVisibleTo(this);
}

void JoinCodeSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::qrLight));
    painter.drawRoundedRect(rect(), 14, 14);
    if (!m_iconName.isEmpty()) {
        painter.drawPixmap((side - iconSide) / 2, (side - iconSide) / 2,
                           TintedIcon::pixmap(m_iconName, iconSide, Theme::color(Theme::closed),
                                              devicePixelRatioF()));
    }
}

} // namespace glimmora

/*
 * Covers its host widget with one photo on the left and a fixed-width column of texts and buttons
 * on the right. showPhoto() fills the view, and everything the operator then does leaves as a
 * signal carrying at most the file name; the view changes no status and picks no neighbour itself.
 * Buttons and keys emit the same signals. The picture is loaded by LoadedPicture for the size that
 * resizeEvent() works out, and a repaint follows when it reports a change. Layout, hit testing and
 * painting share pictureBox(), so they agree on where the photo lies.
 */
#include "ui/photos/photo_large_view.h"

#include "design/picture_decoder.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/loaded_picture.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"
#include "ui/photos/photo_tile_delegate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace glimmora {

namespace {

constexpr int outerMargin = 32;
constexpr int sideWidth = 380;
constexpr int gap = 28;

} // namespace

PhotoLargeView::PhotoLargeView(QWidget* host)
    : QWidget(host),
      m_picture(new LoadedPicture(
          [](const QString& path, QSize shown) {
              // Fits the whole photo inside the box, uncropped, unlike the grid's thumbnails,
              // which fill their tile.
              return PictureDecoder::decodeFileToBounds(path, shown, Qt::KeepAspectRatio);
          },
          60, this)) {
    setObjectName(QStringLiteral("photoLargeView"));
    setFocusPolicy(Qt::StrongFocus);
    // No layout of the host manages this view, so it watches the host's resize events to keep
    // covering it.
    host->installEventFilter(this);

    m_side = new QWidget(this);
    auto* column = new QVBoxLayout(m_side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_close = new DashboardButton(QStringLiteral("CLOSE"), QStringLiteral("close"),
                                  DashboardButtonKind::Secondary, m_side);
    m_close->setObjectName(QStringLiteral("largeViewClose"));
    m_close->setAction([this] { emit closeRequested(); });
    column->addWidget(m_close, 0, Qt::AlignRight);
    column->addSpacing(8);
    m_status = PageChrome::label(QString(), Theme::font(12, QFont::Bold), Theme::live, m_side);
    m_status->setObjectName(QStringLiteral("largeViewStatus"));
    column->addWidget(m_status);
    m_name = PageChrome::label(QString(), Theme::font(24, QFont::Bold), Theme::textPrimary, m_side);
    m_name->setObjectName(QStringLiteral("largeViewName"));
    m_message = PageChrome::label(QString(), Theme::font(16), Theme::textMuted, m_side);
    m_message->setObjectName(QStringLiteral("largeViewMessage"));
    m_time = PageChrome::label(QString(), Theme::font(13), Theme::textFaint, m_side);
    for (QLabel* text : {m_name, m_message}) {
        // The whole text, however long: this is where the operator reads it.
        text->setTextFormat(Qt::PlainText);
        // Set as plain text above, a guest's text containing tags such as <b> appears literally.
        // Without focus, selecting text with the mouse leaves the keyboard to the view.
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFocusPolicy(Qt::NoFocus);
    }
    column->addWidget(m_name);
    column->addWidget(m_message);
    column->addWidget(m_time);
    column->addStretch(1);

    auto* moderation = new QHBoxLayout();
    moderation->setSpacing(10);
    m_hide =
        new DashboardButton(QStringLiteral("HIDE"), QString(), DashboardButtonKind::Danger, m_side);
    m_hide->setObjectName(QStringLiteral("largeViewHide"));
    // The file name is read at the click, not now, so one action serves each photo shown later.
    m_hide->setAction([this] { emit hideRequested(m_fileName); });
    m_approve = new DashboardButton(QStringLiteral("APPROVE"), QString(),
                                    DashboardButtonKind::Success, m_side);
    m_approve->setObjectName(QStringLiteral("largeViewApprove"));
    m_approve->setAction([this] { emit approveRequested(m_fileName); });
    moderation->addWidget(m_hide, 1);
    moderation->addWidget(m_approve, 1);
    column->addLayout(moderation);
    auto* steps = new QHBoxLayout();
    steps->setSpacing(10);
    m_previous = new DashboardButton(QStringLiteral("PREVIOUS"), QString(),
                                     DashboardButtonKind::Secondary, m_side);
    m_previous->setObjectName(QStringLiteral("largeViewPrevious"));
    m_next = new DashboardButton(QStringLiteral("NEXT"), QStringLiteral("arrow_forward"),
                                 DashboardButtonKind::Secondary, m_side);
    m_next->setObjectName(QStringLiteral("largeViewNext"));
    steps->addWidget(m_previous, 1);
    steps->addWidget(m_next, 1);
    column->addLayout(steps);
    column->addWidget(PageChrome::label(QStringLiteral("← → move  ·  H hides or shows  ·  A "
                                                       "approves  ·  Esc closes"),
                                        Theme::font(12), Theme::textFaint, m_side));
    // Buttons keep the keyboard on the view: its keys work whatever was clicked last.
    for (DashboardButton* button : {m_close, m_hide, m_approve, m_previous, m_next}) {
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_picture, &LoadedPicture::changed, this, qOverload<>(&QWidget::update));
    // An explicit hide is needed: a child that was never hidden would appear together with its
    // host.
    QWidget::hide();
}

// Fills the view for one photo and brings it to the front with the keyboard. It can be called
// again while open, for another photo or for a new status of the same one.
void PhotoLargeView::showPhoto(const PhotoEntry& entry, PhotoStatus status, const QString& timeText,
                               bool hasPrevious, bool hasNext) {
    m_fileName = entry.fileName;
    m_hidden = status == PhotoStatus::Hidden;
    // Covers a call that changes only the status, where the picture stays the same but its fading
    // does not. The repaint is merely scheduled, so the fields set below are in place when it
    // runs.
    update();
    m_status->setText(PhotoTileDelegate::badgeText(status));
    m_status->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(Theme::color(PhotoTileDelegate::badgeColor(status)).name(QColor::HexArgb)));
    m_name->setText(entry.guestName.isEmpty() ? QStringLiteral("No name") : entry.guestName);
    m_message->setText(entry.guestMessage);
    m_message->setVisible(!entry.guestMessage.isEmpty());
    m_time->setText(timeText.isEmpty() ? entry.fileName
                                       : timeText + QStringLiteral("  ·  ") + entry.fileName);
    // Only the label changes: as SHOW the button still emits hideRequested, and the receiver
    // decides from the photo's status what that means.
    m_hide->setLabel(status == PhotoStatus::Hidden ? QStringLiteral("SHOW")
                                                   : QStringLiteral("HIDE"));
    // Offered for hidden and waiting photos; a shown one has nothing left to approve.
    m_approve->setVisible(status != PhotoStatus::Shown);
    // An empty function stands for no neighbour on that side. keyPressEvent() asks the button for
    // its action, so the arrow keys stop at the ends of the list just as the buttons do.
    m_previous->setAction(hasPrevious ? std::function<void()>([this] { emit previousRequested(); })
                                      : std::function<void()>());
    m_next->setAction(hasNext ? std::function<void()>([this] { emit nextRequested(); })
                              : std::function<void()>());
    m_picture->setPath(entry.path);
    setGeometry(parentWidget()->rect());
    QWidget::show();
    raise();
    setFocus();
    // Setting an unchanged geometry sends no resize event, so the column and the picture's size
    // are worked out here directly. The handler ignores its argument, hence the null.
    resizeEvent(nullptr);
}

QString PhotoLargeView::nameText() const {
    return m_name->text();
}

QString PhotoLargeView::messageText() const {
    // isHidden() tells whether the label itself was hidden for an empty message. isVisible() would
    // also be false whenever the view or its host is not on screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

// What the margins and the column leave for the photo. In a 1280 x 720 view the area inside the
// margins is 1216 x 656, and taking off 380 + 28 leaves a box 808 wide and 656 high.
QRect PhotoLargeView::pictureBox() const {
    const QRect area = rect().adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
    return area.adjusted(0, 0, -(sideWidth + gap), 0);
}

bool PhotoLargeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The event is only observed; the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void PhotoLargeView::resizeEvent(QResizeEvent*) {
    const QRect area = rect().adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
    // QRect::right() is the last pixel inside, hence the + 1. With a width of 1280 it is 1247, so
    // the column starts at 868, exactly the gap of 28 after the box's last pixel at 839.
    m_side->setGeometry(area.right() - sideWidth + 1, area.top(), sideWidth, area.height());
    // The loader gets device pixels: a box of 808 x 656 on a screen with ratio 2 asks for 1616 x
    // 1312, which keeps the photo sharp.
    m_picture->setShownSize((QSizeF(pictureBox().size()) * devicePixelRatioF()).toSize());
}

void PhotoLargeView::keyPressEvent(QKeyEvent* event) {
    // Keypad arrows carry the keypad modifier and count as arrows, and Shift+H works like H. With
    // any other modifier, such as Ctrl+A, the key goes to the base class.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (m_previous->hasAction()) {
            emit previousRequested();
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (m_next->hasAction()) {
            emit nextRequested();
        }
        break;
    case Qt::Key_H:
        emit hideRequested(m_fileName);
        break;
    case Qt::Key_A:
        // Sent whatever the status, even while the button is hidden, so the receiver must cope
        // with a photo already shown.
        emit approveRequested(m_fileName);
        break;
    case Qt::Key_Escape:
        emit closeRequested();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Also reached when an arrow finds no neighbour: an ignored key would travel on to the parent
    // widget and could act on the screen underneath.
    event->accept();
}

void PhotoLargeView::mousePressEvent(QMouseEvent* event) {
    // A click beside the picture and the texts closes, as on any lightbox.
    if (!pictureBox().contains(event->position().toPoint()) &&
        !m_side->geometry().contains(event->position().toPoint())) {
        // The whole box counts as picture, so the empty strips beside a narrow photo do not close;
        // the outer margin and the gap do.
        emit closeRequested();
    }
    event->accept();
}

void PhotoLargeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::color(Theme::background));
    const QRect box = pictureBox();
    const QImage& image = m_picture->image();
    // Without an image a rounded panel fills the box as a placeholder.
    if (image.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::surface));
        painter.drawRoundedRect(box, 16, 16);
        return;
    }
    // Scales the photo up or down to touch the box on at least one side. A 3000 x 2000 photo in a
    // box of 808 x 656 is limited by the width and becomes 808 x 539.
    const QSize shown = (QSizeF(image.size()) / image.devicePixelRatio())
                            .scaled(QSizeF(box.size()), Qt::KeepAspectRatio)
                            .toSize();
    const QRect target(box.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
    QPainterPath rounded;
    rounded.addRoundedRect(target, 12, 12);
    painter.setClipPath(rounded);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Faded as on its tile: the operator sees at once that the wall leaves it out.
    if (m_hidden) {
        // Set after the background is filled, so only the photo fades and the page underneath
        // stays covered.
        painter.setOpacity(PhotoTileDelegate::hiddenOpacity);
    }
    painter.drawImage(target, image);
}

} // namespace glimmora

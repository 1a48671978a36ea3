/*
 * Shows short notices over a host window and checks how long they last, where they sit, how they
 * are coloured and which widget gets a click. Each test builds its own Screen, whose button lies
 * beneath the strip of notices, so a click that passes through has somewhere to land. Queries such
 * as geometry and childAt are made directly after showNotice or a resize, so the strip has to
 * update itself within those calls, without waiting for the event loop.
 */
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

namespace {

// A screen with a button along its bottom edge, where notices appear.
struct Screen {
    // The order of the members matters: host is built first and destroyed last. notices is a child
    // widget but not on the heap, so it has to be gone before host deletes its children. The
    // button is left to host.
    Screen() : bottomButton(new QPushButton(QStringLiteral("Under"), &host)), notices(&host) {
        host.resize(800, 600);
        bottomButton->setGeometry(0, 520, 800, 80);
        host.show();
    }
    QWidget host;
    QPushButton* bottomButton;
    ScreenNotices notices;
};

} // namespace

class TestScreenNotices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void eachNoticeExpiresAfterItsTime() {
        Screen screen;
        screen.notices.showNotice(QStringLiteral("Server error: Bad state: no"),
                                  ScreenNotices::Kind::Error, 100);
        // Far apart, so a busy machine cannot run the two together.
        screen.notices.showNotice(QStringLiteral("Saved"), ScreenNotices::Kind::Info, 2000);
        // Newest at the bottom.
        QCOMPARE(
            screen.notices.messages(),
            QStringList({QStringLiteral("Server error: Bad state: no"), QStringLiteral("Saved")}));
        QVERIFY(screen.notices.isVisible());
        // The limit of 1500 ms lies below the second notice's 2000, so the first has to go while
        // the other is still showing. If both went together, the list would be empty and never
        // match.
        QTRY_COMPARE_WITH_TIMEOUT(screen.notices.messages(), QStringList{QStringLiteral("Saved")},
                                  1500);
        QVERIFY(screen.notices.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(screen.notices.messages().isEmpty(), 5000);
        QVERIFY(!screen.notices.isVisible());
    }

    void kindSetsTheBackground_data() {
        QTest::addColumn<ScreenNotices::Kind>("kind");
        QTest::addColumn<QColor>("background");
        QTest::newRow("info") << ScreenNotices::Kind::Info << Theme::color(Theme::noticeInfo);
        QTest::newRow("error") << ScreenNotices::Kind::Error << Theme::color(Theme::noticeError);
    }

    void kindSetsTheBackground() {
        QFETCH(ScreenNotices::Kind, kind);
        QFETCH(QColor, background);
        Screen screen;
        screen.host.setAutoFillBackground(true);
        QPalette palette = screen.host.palette();
        palette.setColor(QPalette::Window, Qt::black);
        screen.host.setPalette(palette);
        // The button would otherwise lie beneath the notice and mix its own colour into the pixel
        // read below.
        screen.bottomButton->hide();
        screen.notices.showNotice(QStringLiteral("Could not hold event: disk full"), kind);
        const QRect strip = screen.notices.geometry();
        // Beside the text, at the notice's right end: its background over black.
        const QImage shot = screen.host.grab().toImage();
        // 250 pixels right of the middle is x = 650 on the 800 wide host. Over black, a
        // translucent colour leaves channel times alpha: 200 at 0.9 would be seen as 180. The
        // tolerance of 2 allows for rounding.
        const QColor seen = shot.pixelColor(screen.host.width() / 2 + 250, strip.center().y());
        const qreal alpha = background.alphaF();
        QVERIFY(qAbs(seen.red() - background.red() * alpha) <= 2);
        QVERIFY(qAbs(seen.green() - background.green() * alpha) <= 2);
        QVERIFY(qAbs(seen.blue() - background.blue() * alpha) <= 2);
    }

    void sitsAtTheBottomAndFollowsResizes() {
        Screen screen;
        screen.notices.showNotice(QStringLiteral("Could not stop server: gone"));
        QVERIFY(screen.notices.geometry().bottom() > 540);
        QVERIFY(screen.notices.height() < 100);
        screen.host.resize(500, 900);
        // The same 60 pixels from the bottom as before: 600 - 60 = 540, and now 900 - 60 = 840.
        QVERIFY(screen.notices.geometry().bottom() > 840);
        QCOMPARE(screen.notices.width(), 500);
        // Narrow screens wrap the text into a taller notice instead of cutting it.
        const int oneLine = screen.notices.height();
        screen.host.resize(200, 900);
        QVERIFY(screen.notices.height() > oneLine);
    }

    // Where the strip shows nothing, the screen beneath gets the click; a notice takes its own
    // click and goes away.
    void clicksPassBesideNotices() {
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.host));
        // Eight seconds keep the notice from expiring during the test, so its disappearance at the
        // end is the work of the click.
        screen.notices.showNotice(QStringLiteral("Export failed: disk full"),
                                  ScreenNotices::Kind::Error, 8000);
        const QRect strip = screen.notices.geometry();
        QSignalSpy clicked(screen.bottomButton, &QPushButton::clicked);

        // x = 20 is inside the strip's rectangle, which spans the host, but left of the notice
        // itself, so childAt has to look past the strip to the button.
        const QPoint beside(20, strip.center().y());
        QCOMPARE(screen.host.childAt(beside), screen.bottomButton);
        // Through the window, as a real click is routed.
        QTest::mouseClick(screen.host.windowHandle(), Qt::LeftButton, {}, beside);
        QCOMPARE(clicked.count(), 1);

        const QPoint onNotice = strip.center();
        QCOMPARE(screen.host.childAt(onNotice), &screen.notices);
        QTest::mouseClick(screen.host.windowHandle(), Qt::LeftButton, {}, onNotice);
        QVERIFY(screen.notices.messages().isEmpty());
        // Still the one click from before: the click on the notice did not reach the button as
        // well.
        QCOMPARE(clicked.count(), 1);
    }

    void staysAboveLaterChildren() {
        Screen screen;
        // Added after the notices and covering the whole host, it starts out above them in Qt's
        // stacking order. Showing a notice has to bring the strip back to the front.
        auto* late = new QWidget(&screen.host);
        late->setGeometry(0, 0, 800, 600);
        late->show();
        screen.notices.showNotice(QStringLiteral("on top"));
        QCOMPARE(screen.host.childAt(screen.notices.geometry().center()), &screen.notices);
    }
};

QTEST_MAIN(TestScreenNotices)
#include "test_screen_notices.moc"

/*
 * Checks the operator's home page as a built widget: where its two cards land at various window
 * widths, what it shows, what a click emits and where Tab leads. Tests that measure geometry size
 * the page, show it and wait until it is exposed, because layout positions mean little before
 * that. Focus tests wait for the window to become active instead, and tests that only look up
 * children never show the page. No page is shared between tests. What they do share is application
 * state: the theme applied at the start, and the application version, which the version test
 * leaves set for the screenshots that run after it.
 */
#include "support/screenshots.h"
#include "support/tab_stops.h"
#include "ui/home/operator_home_page.h"
#include "ui/home/start_action_card.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

namespace {

// Gives the child's rectangle in page coordinates, however deeply layouts nest it. The child must
// be a descendant of the page, as mapTo() requires. QRect's right() and bottom() are inclusive: a
// child at x 40 that is 100 wide has right() 139, hence the corrections by one in the sums below.
QRect geometryIn(const QWidget* page, const QWidget* child) {
    return QRect(child->mapTo(page, QPoint(0, 0)), child->size());
}

} // namespace

class TestOperatorHomePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    // The rows sit on both sides of each limit. With margins of 40, a page 800 wide leaves 720 and
    // still stacks its cards, while 801 leaves 721 and puts them side by side. The margin itself
    // drops from 40 to 20 between 680 and 679.
    void arrangesCardsForTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<int>("margin");
        QTest::newRow("wide 1000") << 1000 << true << 40;
        QTest::newRow("capped 1400") << 1400 << true << 40;
        QTest::newRow("just over 801") << 801 << true << 40;
        QTest::newRow("exactly 720 of room at 800") << 800 << false << 40;
        QTest::newRow("narrow 700") << 700 << false << 40;
        QTest::newRow("wide margin from 680") << 680 << false << 40;
        QTest::newRow("narrow margin below 680") << 679 << false << 20;
        QTest::newRow("small 420") << 420 << false << 20;
    }

    void arrangesCardsForTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QFETCH(int, margin);
        OperatorHomePage page;
        page.resize(width, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QCOMPARE(page.sideMargin(), margin);
        QCOMPARE(page.cardsSideBySide(), sideBySide);
        const QRect create = geometryIn(&page, page.createEventCard());
        const QRect load = geometryIn(&page, page.loadEventCard());
        // The cards fill the room between the margins up to the page's cap. At 420 that room is
        // 420 - 2 * 20 = 380, at 700 it is 700 - 2 * 40 = 620.
        const int column = std::min(OperatorHomePage::maxContentWidth, width - 2 * margin);
        if (sideBySide) {
            QCOMPARE(create.y(), load.y());
            QVERIFY(create.right() < load.left());
            // An odd number of pixels cannot be split evenly, so one card may be a pixel wider.
            QVERIFY(qAbs(create.width() - load.width()) <= 1);
            // Measured from the outer edge of one card to the outer edge of the other, so the gap
            // between them counts as part of the column.
            QVERIFY(qAbs((load.right() - create.left() + 1) - column) <= 1);
        } else {
            QVERIFY(create.bottom() < load.top());
            QCOMPARE(create.x(), load.x());
            QCOMPARE(create.width(), load.width());
            QVERIFY(qAbs(create.width() - column) <= 1);
        }
        // The column is centred in the page.
        QVERIFY(qAbs(create.left() - (width - 1 - std::max(create.right(), load.right()))) <= 1);
        QVERIFY(create.height() >= StartActionCard::minimumCardHeight);
        QVERIFY(load.height() >= StartActionCard::minimumCardHeight);
    }

    // Takes one live page across both limits. Going from 1000 to 700 leaves 620 between the
    // margins and stacks the cards; 600 is below 680 and narrows the margin. A page that chose its
    // arrangement only when first shown would fail here.
    void rearrangesWhenResized() {
        OperatorHomePage page;
        page.resize(1000, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.cardsSideBySide());
        page.resize(700, 760);
        // The flag and the geometry are waited for separately, since the cards may move in a later
        // pass of the event loop than the one that changes the flag.
        QTRY_VERIFY(!page.cardsSideBySide());
        QTRY_VERIFY(geometryIn(&page, page.createEventCard()).bottom() <
                    geometryIn(&page, page.loadEventCard()).top());
        page.resize(600, 760);
        QTRY_COMPARE(page.sideMargin(), 20);
    }

    void centresVerticallyWhenTall() {
        OperatorHomePage page;
        page.resize(1000, 1200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto* scroll = page.findChild<QScrollArea*>();
        const auto* column = page.findChild<QWidget*>(QStringLiteral("homeColumn"));
        QVERIFY(scroll && column);
        // The viewport is the frame of reference, so page parts outside the scroll area do not
        // count as space above or below the column.
        const QRect area = geometryIn(&page, scroll->viewport());
        const QRect content = geometryIn(&page, column);
        // A maximum of 0 means that all the content fits. Only then do the spaces above and below
        // it say anything about centring.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(qAbs((content.top() - area.top()) - (area.bottom() - content.bottom())) <= 2);
    }

    // At 700 the cards are stacked, which needs more than the 420 pixels of height given here. The
    // page must answer by scrolling, not by squeezing the cards below their minimum.
    void scrollsWhenShort() {
        OperatorHomePage page;
        page.resize(700, 420);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto* scroll = page.findChild<QScrollArea*>();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(page.createEventCard()->height() >= StartActionCard::minimumCardHeight);
        QVERIFY(page.loadEventCard()->height() >= StartActionCard::minimumCardHeight);
    }

    void showsBrandQuestionAndCards() {
        OperatorHomePage page;
        QStringList texts;
        for (const QLabel* label : page.findChildren<QLabel*>()) {
            texts << label->text();
        }
        // Whole label texts are compared, so a longer text containing the name does not count.
        // Both a missing label and a third one fail.
        QCOMPARE(texts.count(QStringLiteral("GLIMMORA")), 2);
        QVERIFY(texts.contains(QStringLiteral("/")));
        QVERIFY(texts.contains(QStringLiteral("Operator")));
        QVERIFY(texts.contains(QStringLiteral("by ORVANTA")));
        QVERIFY(texts.contains(QStringLiteral("What would you like to do?")));

        // The cards are looked up by object name, as clickingACardEmitsItsRequest() does too, so
        // renaming them in the page breaks both tests.
        const auto* create = page.findChild<StartActionCard*>(QStringLiteral("createEventCard"));
        const auto* load = page.findChild<StartActionCard*>(QStringLiteral("loadEventCard"));
        QVERIFY(create && load);
        QCOMPARE(create->title(), QStringLiteral("Create Event"));
        QCOMPARE(create->description(), QStringLiteral("Set up a new event and its experience."));
        QCOMPARE(create->kind(), StartActionCard::Kind::Primary);
        QCOMPARE(load->title(), QStringLiteral("Load Event"));
        QCOMPARE(load->description(), QStringLiteral("Open an existing event."));
        QCOMPARE(load->kind(), StartActionCard::Kind::Secondary);
        QVERIFY(create->isEnabled());
        QVERIFY(load->isEnabled());
    }

    void showsTheProductSymbolFromResources() {
        OperatorHomePage page;
        const auto* symbol = page.findChild<QLabel*>(QStringLiteral("productSymbol"));
        QVERIFY(symbol);
        QCOMPARE(symbol->size(), QSize(52, 52));
        const QPixmap pixmap = symbol->pixmap();
        QVERIFY(!pixmap.isNull());
        // On a display scaled by 2 the pixmap may hold 104 by 104 pixels. Dividing by its device
        // pixel ratio gives 52 by 52 again, the unit the label's size is in.
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(52, 52));
    }

    void topBarHasNoBackControl() {
        OperatorHomePage page;
        const auto* bar = page.findChild<QWidget*>(QStringLiteral("topBar"));
        QVERIFY(bar);
        // Its one control leads to the AI Gateway settings; there is nothing to go back to.
        const auto buttons = bar->findChildren<QAbstractButton*>();
        // The search covers nested children as well. A failed comparison leaves the test, so
        // buttons[0] is read only when there is exactly one button.
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0], page.aiGatewayButton());
        QVERIFY(!buttons[0]->toolTip().contains(u"Back"));
    }

    // Each row also expects 0 from the other card's signal, which catches a card wired to the
    // wrong request or to both.
    void clickingACardEmitsItsRequest_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("creates");
        QTest::addColumn<int>("loads");
        QTest::newRow("create") << QStringLiteral("createEventCard") << 1 << 0;
        QTest::newRow("load") << QStringLiteral("loadEventCard") << 0 << 1;
    }

    void clickingACardEmitsItsRequest() {
        QFETCH(QString, card);
        QFETCH(int, creates);
        QFETCH(int, loads);
        OperatorHomePage page;
        page.resize(1000, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A spy records only what is emitted after it is made, so both must exist before the
        // click.
        QSignalSpy createSpy(&page, &OperatorHomePage::createEventRequested);
        QSignalSpy loadSpy(&page, &OperatorHomePage::loadEventRequested);

        QTest::mouseClick(page.findChild<StartActionCard*>(card), Qt::LeftButton);
        QCOMPARE(createSpy.count(), creates);
        QCOMPARE(loadSpy.count(), loads);
    }

    void tabReachesCreateThenLoad() {
        OperatorHomePage page;
        page.resize(1000, 760);
        page.show();
        // Being exposed is not enough here: hasFocus() is true only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.createEventCard()->setFocus(Qt::TabFocusReason);
        QVERIFY(page.createEventCard()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(page.loadEventCard()->hasFocus());
    }

    // Every Tab stop is a control the operator sees take the keyboard.
    void noInvisibleTabStops() {
        OperatorHomePage page;
        page.resize(1000, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        const QString invisible = test::invisibleTabStop(&page);
        QVERIFY2(invisible.isEmpty(), qPrintable(invisible));
        // Proves that the page has Tab stops, so the empty answer above is not simply that of a
        // page without any.
        QVERIFY(test::tabStops(&page).contains(page.createEventCard()));
    }

    void theTopBarShowsTheBuildsVersion() {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
        {
            // The version is set before the page is built, and this block ends that page's life
            // before the version changes.
            OperatorHomePage page;
            auto* version = page.findChild<QLabel*>(QStringLiteral("appVersion"));
            QVERIFY(version);
            QCOMPARE(version->text(), QStringLiteral("Version 1.4.0"));
        }
        // Without a version the label must be absent altogether, not present with an empty text.
        QCoreApplication::setApplicationVersion(QString());
        OperatorHomePage unversioned;
        QVERIFY(!unversioned.findChild<QLabel*>(QStringLiteral("appVersion")));
        // The screenshots show a release's top bar.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    }

    // One width for each arrangement: side by side at 1000, stacked at 700.
    void screenshots_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1000") << 1000;
        QTest::newRow("700") << 700;
    }

    void screenshots() {
        QFETCH(int, width);
        OperatorHomePage page;
        page.resize(width, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage shot = page.grab().toImage();
        QCOMPARE(shot.size(), QSize(width, 760));
        // At x 5 this point lies inside the left margin of 40, where no card reaches.
        QCOMPARE(shot.pixel(5, 720), Theme::background);
        // A spot of the create card right of its icon badge, above its title.
        const QRect create = geometryIn(&page, page.createEventCard());
        QCOMPARE(shot.pixel(create.right() - 40, create.top() + 30), Theme::accent);

        // The width in the name keeps the second row from overwriting the first row's picture.
        const QString path = QDir(test::screenshotFolder())
                                 .filePath(QStringLiteral("operator_home_%1.png").arg(width));
        QVERIFY2(shot.save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
    }
};

QTEST_MAIN(TestOperatorHomePage)
#include "test_operator_home_page.moc"

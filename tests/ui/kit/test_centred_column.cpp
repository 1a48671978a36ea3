#include "ui/kit/centred_column.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace glimmora;

class TestCentredColumn : public QObject {
    Q_OBJECT

private slots:
    void capsAndCentresTheColumn_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("narrower than the column") << 500 << 20 << 20 << 460;
        QTest::newRow("just the column and its sides") << 640 << 20 << 20 << 600;
        QTest::newRow("wider: the rest is shared") << 840 << 20 << 120 << 600;
        // The odd pixel goes to the right.
        QTest::newRow("odd room") << 841 << 20 << 120 << 600;
        QTest::newRow("no side insets") << 1000 << 0 << 200 << 600;
    }

    void capsAndCentresTheColumn() {
        QFETCH(int, width);
        QFETCH(int, side);
        QFETCH(int, left);
        QFETCH(int, columnWidth);
        CentredColumn area(600);
        area.setInsets(side, 10, 14);
        auto* column = new QWidget(&area);
        area.addColumn(column, 1);
        area.resize(width, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(column->geometry(), QRect(left, 10, columnWidth, 300 - 10 - 14));
    }

    // A page that is resized shows its column in the new place at once, without waiting for
    // the event loop.
    void followsAResizeAtOnce() {
        CentredColumn area(600);
        area.setInsets(24, 0, 0);
        auto* column = new QWidget(&area);
        area.addColumn(column, 1);
        area.resize(700, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.resize(1200, 200);
        QCOMPARE(column->geometry(), QRect(300, 0, 600, 200));
        area.resize(500, 200);
        QCOMPARE(column->geometry(), QRect(24, 0, 452, 200));
        // New insets apply at once too.
        area.setInsets(40, 0, 0);
        QCOMPARE(column->geometry(), QRect(40, 0, 420, 200));
    }

    // In a scroll area, as the screens hold it, a window made wide and then narrow again narrows
    // the column with it.
    void narrowsAgainInAScrollArea() {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.setFrameShape(QFrame::NoFrame);
        auto* area = new CentredColumn(600);
        area->setInsets(24, 0, 0);
        auto* column = new QWidget(area);
        column->setMinimumSize(200, 100);
        area->addColumn(column, 1);
        scroll.setWidget(area);
        scroll.resize(2000, 400);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        QTRY_COMPARE(column->geometry(), QRect(700, 0, 600, 400));
        scroll.resize(500, 400);
        QTRY_COMPARE(column->geometry(), QRect(24, 0, 452, 400));
        QCOMPARE(scroll.horizontalScrollBar()->maximum(), 0);
    }
};

QTEST_MAIN(TestCentredColumn)
#include "test_centred_column.moc"

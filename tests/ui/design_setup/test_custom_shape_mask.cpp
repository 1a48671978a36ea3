/*
 * Checks by grabbed pixels that a CustomShapeMask shows its whole child until the mask has loaded,
 * and afterwards shows it only where the mask is opaque. The two half masks are written once in
 * initTestCase; each Host then lays a red child over a blue window, so the colour of a pixel tells
 * which of the two is visible there. Masks arrive through the event loop, so the unmasked state is
 * checked straight away, and the masked one only after a QTRY macro or the maskSettled signal.
 */
#include "support/design_fixtures.h"
#include "support/picture_comparison.h"
#include "support/test_support.h"
#include "ui/design_setup/custom_shape_mask.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace glimmora;
using namespace glimmora::test;

namespace {

constexpr int side = 100;
const QColor childColor(220, 40, 40);
const QColor hostColor(20, 40, 200);

// A mask opaque over one rectangle of a 50 by 50 picture, transparent elsewhere; its colour is
// irrelevant, only its alpha counts.
QImage maskOver(const QRect& opaque) {
    // Half the component's side of 100, so mask coordinates double on screen: an opaque rectangle
    // 25 wide reaches x = 50, which puts x = 10 inside and x = 90 outside.
    QImage mask(50, 50, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.fillRect(opaque, Qt::black);
    return mask;
}

QWidget* solidChild() {
    auto* child = new QWidget;
    // A plain QWidget does not paint its palette's window colour by itself; without this the
    // host's blue would show through the child.
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, childColor);
    child->setPalette(palette);
    return child;
}

// A shown host in a known colour, so masked-out pixels are told from the child's.
struct Host {
    QWidget window;
    CustomShapeMask* mask;

    explicit Host(const QString& maskPath) {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, hostColor);
        window.setPalette(palette);
        window.resize(side, side);
        mask = new CustomShapeMask(maskPath, solidChild(), QSize(side, side), &window);
        window.show();
    }

    QColor at(int x, int y) { return window.grab().toImage().pixelColor(x, y); }
};

} // namespace

class TestCustomShapeMask : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_leftHalf;
    QString m_topHalf;

private slots:
    void initTestCase() {
        m_leftHalf = m_dir.filePath("left.png");
        writeFile(m_leftHalf, encode(maskOver(QRect(0, 0, 25, 50)), "png"));
        m_topHalf = m_dir.filePath("top.png");
        writeFile(m_topHalf, encode(maskOver(QRect(0, 0, 50, 25)), "png"));
    }

    void showsTheChildOnlyWhereTheMaskIsOpaque() {
        Host host(m_leftHalf);
        // Must precede the QTRY_VERIFY below, whose event processing lets the loaded mask in.
        QVERIFY(!host.mask->hasMask());
        QVERIFY(colorsNear(host.at(90, 50), childColor));
        QTRY_VERIFY(host.mask->hasMask());
        QVERIFY(colorsNear(host.at(10, 50), childColor));
        QVERIFY(colorsNear(host.at(90, 50), hostColor));
    }

    void anotherPathDropsTheMaskAtOnce() {
        Host host(m_leftHalf);
        QTRY_VERIFY(host.mask->hasMask());

        host.mask->setMaskPath(m_topHalf);
        // Unmasked until the new mask has loaded.
        QVERIFY(!host.mask->hasMask());
        // This corner lies outside both the left half and the top half, so the child shows here
        // only while neither mask is applied.
        QVERIFY(colorsNear(host.at(90, 90), childColor));

        QTRY_VERIFY(host.mask->hasMask());
        QVERIFY(colorsNear(host.at(90, 10), childColor));
        QVERIFY(colorsNear(host.at(10, 90), hostColor));
    }

    // A mask that arrives for a path no longer shown is never applied.
    void aSupersededLoadIsIgnored() {
        Host host(m_leftHalf);
        host.mask->setMaskPath(m_topHalf);
        QSignalSpy settled(host.mask, &CustomShapeMask::maskSettled);
        QTRY_COMPARE(settled.count(), 1);
        // Lets a late load of the left half finish and be delivered; had it been applied, (90, 10)
        // would show the host and (10, 90) the child.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QCOMPARE(host.mask->maskPath(), m_topHalf);
        QVERIFY(colorsNear(host.at(90, 10), childColor));
        QVERIFY(colorsNear(host.at(10, 90), hostColor));
    }

    void anUnusableMaskLeavesTheChildUnmasked_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Empty bytes mean that no file is written at all.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("not a picture at all");
    }

    void anUnusableMaskLeavesTheChildUnmasked() {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath("unusable.png");
        // Both rows use the same path, so a file left by an earlier row has to go first.
        QFile::remove(path);
        if (!bytes.isEmpty()) {
            writeFile(path, bytes);
        }
        Host host(path);
        QSignalSpy settled(host.mask, &CustomShapeMask::maskSettled);
        QTRY_COMPARE(settled.count(), 1);
        QVERIFY(!host.mask->hasMask());
        QVERIFY(colorsNear(host.at(10, 10), childColor));
        QVERIFY(colorsNear(host.at(90, 90), childColor));
    }

    void aMaskForAComponentThatIsGoneIsDropped() {
        auto* mask = new CustomShapeMask(m_leftHalf, solidChild(), QSize(side, side));
        delete mask;
        QThreadPool::globalInstance()->waitForDone();
        // The decoded mask comes back to nobody; nothing may touch the deleted component.
        QTest::qWait(20);
    }
};

QTEST_MAIN(TestCustomShapeMask)
#include "test_custom_shape_mask.moc"

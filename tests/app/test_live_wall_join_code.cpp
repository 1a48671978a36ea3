// The join code on the wall as guests see it: the program itself runs the wall on a 1920 × 1080
// screen of its own, the screen is grabbed and the code read back with zbar.
#include "design/qr_matrix.h"
#include "event/event_model.h"
#include "livewall/live_wall_scene.h"
#include "livewall/live_wall_windows.h"
#include "support/design_fixtures.h"
#include "support/qr_reading.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "support/virtual_screen.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace glimmora;
using namespace glimmora::test;

namespace {

const QSize screenSize(1920, 1080);

QString joinLink(int generation, QChar tokenLetter) {
    return QStringLiteral("http://192.168.1.20:8080/join?eventId=1765432109876&generation=%1&"
                          "token=%2&v=1")
        .arg(generation)
        .arg(QString(31, tokenLetter) + QStringLiteral("_"));
}

// Where the code's dark modules lie on the screen, found from its top finder patterns: the
// first row with pure black in the bottom right quarter starts with the top left pattern's
// edge, seven modules long, and ends with the top right pattern's. Empty when there is none.
QRect darkModules(const QImage& screen, int* modulePixels) {
    const QImage rgb = screen.convertToFormat(QImage::Format_RGB32);
    for (int y = rgb.height() / 2; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int first = -1;
        int last = -1;
        for (int x = rgb.width() / 2; x < rgb.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first >= 0) {
            int run = 0;
            while ((row[first + run] & 0xFFFFFF) == 0) {
                ++run;
            }
            *modulePixels = run / 7;
            return QRect(first, y, last - first + 1, last - first + 1);
        }
    }
    return {};
}

} // namespace

class TestLiveWallJoinCode : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    VirtualScreen m_screen;
    std::unique_ptr<LiveWallWindows> m_walls;
    QString m_eventId;

    // The codes zbar reads on the screen once they are `expected` (none for an empty list).
    QStringList waitForCodes(const QStringList& expected) {
        QStringList codes;
        // The caller compares what was read last.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                codes = readWithZbar(m_screen.grab());
                return codes == expected;
            },
            30000));
        return codes;
    }

private slots:
    void initTestCase() {
        if (const QString tool = VirtualScreen::missingTool(); !tool.isEmpty()) {
            QSKIP(qPrintable(tool + QStringLiteral(" is missing")));
        }
        QVERIFY(m_dir.isValid());
        QVERIFY(m_screen.start(screenSize));
        qputenv("GLIMMORA_LIVE_WALL_FRAME_LOG", m_dir.filePath("frames.log").toUtf8());

        const QString folder = m_dir.filePath(QStringLiteral("event"));
        for (int i = 1; i <= 12; ++i) {
            GuestFixture guest;
            guest.id = QString::number(i);
            guest.name = QStringLiteral("Guest %1").arg(i);
            guest.photo = encode(scenePhoto(640, 480), "jpg");
            addGuest(folder, guest);
        }
        m_eventId = QStringLiteral("code-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const EventModel event(EventModel::Fields{
            .eventId = m_eventId, .eventName = QStringLiteral("Gala"), .eventFolderPath = folder});
        m_walls = std::make_unique<LiveWallWindows>(QStringLiteral(GLIMMORA_APP_PATH));
        // The operator switched the code on before the wall opened: it shows from the start.
        wait(m_walls->setJoinCode(m_eventId, joinLink(1, u'A')));
        wait(m_walls->openLiveWallWindow(event));
        QVERIFY(m_screen.fill(QStringLiteral("GLIMMORA Live Wall")));
    }

    void cleanupTestCase() {
        if (m_walls) {
            wait(m_walls->closeLiveWallWindow(m_eventId));
            QVERIFY(QTest::qWaitFor([this] { return m_walls->processes().windows().isEmpty(); },
                                    10000));
        }
    }

    // Read across the hall: from the screen itself and from the grab at 40 %, as a phone far
    // from the screen sees it; modules of at least 6 pixels, in the corner, clear of the hero.
    void theCodeIsReadFromTheScreenAndFromAfar() {
        const QStringList codes = waitForCodes({joinLink(1, u'A')});
        const QImage screen = m_screen.grab();
        screen.save(QDir(screenshotFolder()).filePath(QStringLiteral("live_wall_join_code.png")));
        QCOMPARE(screen.size(), screenSize);
        QCOMPARE(codes, QStringList{joinLink(1, u'A')});

        int modulePixels = 0;
        const QRect code = darkModules(screen, &modulePixels);
        QVERIFY2(modulePixels >= 6, qPrintable(QStringLiteral("%1 px").arg(modulePixels)));
        QCOMPARE(code.width(), QrMatrix::encode(joinLink(1, u'A')).side() * modulePixels);
        // Its quiet zone is white all round.
        const QRect quiet =
            code.adjusted(-4 * modulePixels, -4 * modulePixels, 4 * modulePixels, 4 * modulePixels);
        QVERIFY(screen.rect().contains(quiet));
        for (int x = quiet.left(); x <= quiet.right(); ++x) {
            for (const int y : {quiet.top(), code.top() - 1, code.bottom() + 1, quiet.bottom()}) {
                QCOMPARE(screen.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
            }
        }
        for (int y = quiet.top(); y <= quiet.bottom(); ++y) {
            for (const int x : {quiet.left(), code.left() - 1, code.right() + 1, quiet.right()}) {
                QCOMPARE(screen.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
            }
        }
        // The hero card (456 × 443 without a frame) stays in the middle, uncovered.
        const QRect hero(QPoint((1920 - 456) / 2, (1080 - 443) / 2), QSize(456, 443));
        QVERIFY(!quiet.intersects(hero));

        const QImage far =
            screen.scaled(screenSize * 0.4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(readWithZbar(far), QStringList{joinLink(1, u'A')});
        // A phone's own reader agrees.
        QCOMPARE(readQrCode(far), std::optional<QByteArray>(joinLink(1, u'A').toUtf8()));
    }

    // REFRESH: the wall shows the new session's link, never the old one beside it.
    void aNewSessionReplacesTheCode() {
        wait(m_walls->setJoinCode(m_eventId, joinLink(2, u'B')));
        QCOMPARE(waitForCodes({joinLink(2, u'B')}), QStringList{joinLink(2, u'B')});
    }

    // STOP, a held or closed event, or the switch off: no code at all.
    void noSessionNoCode() {
        wait(m_walls->setJoinCode(m_eventId, std::nullopt));
        QCOMPARE(waitForCodes({}), QStringList());
        // And back on with the next session.
        wait(m_walls->setJoinCode(m_eventId, joinLink(3, u'C')));
        QCOMPARE(waitForCodes({joinLink(3, u'C')}), QStringList{joinLink(3, u'C')});
    }
};

QTEST_GUILESS_MAIN(TestLiveWallJoinCode)
#include "test_live_wall_join_code.moc"

#include "ui/kit/loaded_picture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace glimmora;

namespace {

constexpr int settleMs = 150;

// Stands in for a decoder: answers with a picture of the size asked for, remembers every size
// it was asked for, and holds the decodes of one size until released.
struct Decodes {
    QMutex mutex;
    QList<QSize> asked;
    QSize held;
    QSemaphore release;

    QList<QSize> sizes() {
        QMutexLocker lock(&mutex);
        return asked;
    }
};

LoadedPicture::SizedDecoder recording(std::shared_ptr<Decodes> decodes) {
    return [decodes](const QString&, QSize size) {
        QSize held;
        {
            QMutexLocker lock(&decodes->mutex);
            decodes->asked.append(size);
            held = decodes->held;
        }
        if (size == held) {
            decodes->release.acquire();
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    };
}

} // namespace

class TestLoadedPicture : public QObject {
    Q_OBJECT

private slots:
    void aPathGivenBeforeItsBoxIsPlacedIsDecodedOnceForThePlacedSize() {
        auto decodes = std::make_shared<Decodes>();
        LoadedPicture picture(recording(decodes), settleMs);
        // A new widget's first size, then the size its layout gives it before the event loop
        // runs again.
        picture.setShownSize(QSize(60, 34));
        picture.setPath(QStringLiteral("background.jpg"));
        picture.setShownSize(QSize(640, 360));
        QTRY_COMPARE(picture.decodedSize(), QSize(640, 360));
        QCOMPARE(picture.image().size(), QSize(640, 360));
        QCOMPARE(decodes->sizes(), QList<QSize>{QSize(640, 360)});
    }

    void aNewSizeIsDecodedOnceItHolds() {
        auto decodes = std::make_shared<Decodes>();
        // Long enough that no step below outlasts it, however busy the machine.
        const int holdMs = 1000;
        LoadedPicture picture(recording(decodes), holdMs);
        picture.setShownSize(QSize(100, 50));
        picture.setPath(QStringLiteral("logo.png"));
        QTRY_COMPARE(picture.decodedSize(), QSize(100, 50));
        QSignalSpy changed(&picture, &LoadedPicture::changed);
        // A window dragged wider step by step.
        for (int width = 120; width <= 400; width += 20) {
            picture.setShownSize(QSize(width, width / 2));
            QCoreApplication::processEvents();
        }
        // The picture held stays on show until the new one is there.
        QCOMPARE(picture.image().size(), QSize(100, 50));
        QTRY_COMPARE_WITH_TIMEOUT(picture.decodedSize(), QSize(400, 200), 10000);
        QCOMPARE(picture.image().size(), QSize(400, 200));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(decodes->sizes(), (QList<QSize>{QSize(100, 50), QSize(400, 200)}));
        // Back at the size already held: nothing to decode.
        picture.setShownSize(QSize(380, 190));
        picture.setShownSize(QSize(400, 200));
        QTest::qWait(holdMs + 300);
        QCOMPARE(decodes->sizes().size(), 2);
    }

    void theLatestSizeWinsOverASlowerEarlierDecode() {
        auto decodes = std::make_shared<Decodes>();
        decodes->held = QSize(200, 100);
        // Whatever happens, the held decode ends before the test does.
        const auto releaseHeld = qScopeGuard([decodes] { decodes->release.release(); });
        LoadedPicture picture(recording(decodes), settleMs);
        picture.setShownSize(QSize(200, 100));
        picture.setPath(QStringLiteral("background.png"));
        QTRY_COMPARE(decodes->sizes().size(), 1);
        picture.setShownSize(QSize(300, 150));
        QTRY_COMPARE(picture.decodedSize(), QSize(300, 150));
        decodes->release.release();
        QTRY_COMPARE(decodes->release.available(), 0);
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50);
        QCOMPARE(picture.decodedSize(), QSize(300, 150));
        QCOMPARE(picture.image().size(), QSize(300, 150));
    }

    void aNewPathDropsThePictureAtOnceAndComesWithoutWaiting() {
        auto decodes = std::make_shared<Decodes>();
        LoadedPicture picture(recording(decodes), 60 * 1000);
        picture.setShownSize(QSize(100, 50));
        picture.setPath(QStringLiteral("first.png"));
        QTRY_VERIFY(!picture.image().isNull());
        picture.setPath(QStringLiteral("second.png"));
        QVERIFY(picture.image().isNull());
        QVERIFY(picture.isLoading());
        QTRY_VERIFY(!picture.image().isNull());
        picture.setPath(QString());
        QVERIFY(picture.image().isNull());
        QVERIFY(!picture.isLoading());
    }
};

QTEST_MAIN(TestLoadedPicture)
#include "test_loaded_picture.moc"

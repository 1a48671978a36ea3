#include "server/write_buffer.h"
#include "server/write_buffer_pool.h"

#include <QTest>

using namespace glimmora;

class TestWriteBuffer : public QObject {
    Q_OBJECT

private slots:
    // Pieces of a photo arrive in reads of any size; a buffer that overruns its room keeps every
    // byte in order.
    void keepsEveryByteInOrder_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QList<int>>("reads");
        QTest::newRow("within its room") << 4096 << QList<int>{100, 1000, 2996};
        QTest::newRow("overrun by a read") << 4096 << QList<int>{4000, 200};
        QTest::newRow("overrun many times") << 4096 << QList<int>{5000, 9000, 1, 20000};
    }
    void keepsEveryByteInOrder() {
        QFETCH(int, capacity);
        QFETCH(QList<int>, reads);
        WriteBuffer buffer(capacity);
        QByteArray expected;
        for (int i = 0; i < reads.size(); ++i) {
            const QByteArray read(reads[i], char('a' + i));
            buffer.append(read);
            expected += read;
        }
        QCOMPARE(buffer.view().toByteArray(), expected);
        QVERIFY(buffer.capacity() >= expected.size());
        WriteBuffer moved = std::move(buffer);
        QCOMPARE(moved.view().toByteArray(), expected);
        QVERIFY(buffer.isEmpty());
        QCOMPARE(buffer.capacity(), 0);
    }

    // Buffers come back empty and warm, no more of them than the pool keeps; one that grew is not
    // kept.
    void aPoolKeepsABoundedNumberOfItsOwnSize() {
        WriteBufferPool pool(4096);
        std::vector<WriteBuffer> taken;
        for (int i = 0; i < WriteBufferPool::maxIdle + 5; ++i) {
            taken.push_back(pool.take());
            taken.back().append("photo");
        }
        WriteBuffer grown = pool.take();
        grown.append(QByteArray(5000, 'g'));
        pool.give(std::move(grown));
        QCOMPARE(pool.idle(), 0);
        for (WriteBuffer& buffer : taken) {
            pool.give(std::move(buffer));
        }
        QCOMPARE(pool.idle(), WriteBufferPool::maxIdle);
        const WriteBuffer again = pool.take();
        QVERIFY(again.isEmpty());
        QCOMPARE(again.capacity(), 4096);
    }
};

QTEST_GUILESS_MAIN(TestWriteBuffer)
#include "test_write_buffer.moc"

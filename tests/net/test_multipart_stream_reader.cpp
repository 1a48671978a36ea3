/*
 * Holds MultipartStreamReader to the results of MultipartReader. whole() parses a body in one go,
 * streamed() feeds the same bytes in pieces and rebuilds the parts from the partBegins, partData
 * and partEnds callbacks, and compare() demands equal parts or equal error text. Since the
 * whole-body reader supplies the expected result, a change to its rules has to be made in both
 * readers. Further tests cover memory use on a large part, the early header limit and boundaries
 * that cannot be used.
 */
#include "base/app_error.h"
#include "net/multipart_reader.h"
#include "net/multipart_stream_reader.h"

#include <QRandomGenerator>
#include <QTest>

using namespace glimmora;

namespace {

const QByteArray boundary = "----glimmora7MA4YWxk";

// The name goes between the quotes unescaped, so it must not hold quotes or backslashes.
QByteArray part(const QByteArray& name, const QByteArray& data) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           data + "\r\n";
}

QByteArray closing() {
    return "--" + boundary + "--\r\n";
}

// Data that holds line ends, dashes and near misses of the delimiter.
QByteArray trickyPhoto() {
    // The data ends in a CR, and part() adds CRLF and the next delimiter. The reader sees CR CR
    // LF, must give up the first CR as the start of a delimiter and begin again at the second. The
    // lengths 10 and 7 are explicit because the last literal starts with a NUL byte.
    return QByteArray("\xff\xd8\r\n--\r\n\r\n", 10) + "\r\n--" + boundary.chopped(1) + "\r\n" +
           "\r\n--" + boundary + "X\r\n" + "\r\n--" + boundary + " x\r\n" + "\r\n--" + boundary +
           "-x" + QByteArray("\0\r\r\n\xff\xd9\r", 7);
}

// What a reader makes of a body: its parts, or the error it raised.
struct Outcome {
    QList<MultipartPart> parts;
    // Empty means the body was accepted. When it is set, parts is empty in both helpers, so two
    // outcomes can be compared field by field.
    QString error;
};

Outcome whole(const QByteArray& body) {
    Outcome outcome;
    try {
        outcome.parts = MultipartReader::parse(body, boundary);
    } catch (const AppError& error) {
        outcome.error = error.message();
    }
    return outcome;
}

// The body fed in pieces that end at the given offsets.
Outcome streamed(const QByteArray& body, const QList<qsizetype>& cuts) {
    // The cuts must ascend and lie within the body, as each piece runs from the previous cut to
    // the next. Equal cuts, or a cut at 0 or at the end, feed an empty piece, which the reader has
    // to accept.
    Outcome outcome;
    bool inPart = false;
    MultipartStreamReader::Events events;
    // The callbacks also check their order: a part begins only after the previous one ended, and
    // data and end come inside a part. QVERIFY leaves just the lambda, so a failure is recorded
    // while the feeding goes on.
    events.partBegins = [&](const std::optional<QString>& name) {
        QVERIFY(!inPart);
        inPart = true;
        outcome.parts.append({name, {}});
    };
    // How data is split over calls may depend on the cuts, so the pieces are joined before
    // comparing. Empty pieces are not allowed: a part without data goes straight from partBegins
    // to partEnds.
    events.partData = [&](QByteArrayView data) {
        QVERIFY(inPart);
        QVERIFY(!data.isEmpty());
        outcome.parts.last().data.append(data);
    };
    events.partEnds = [&] {
        QVERIFY(inPart);
        inPart = false;
    };
    try {
        MultipartStreamReader reader(boundary, events);
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            reader.feed(QByteArrayView(body).sliced(from, cut - from));
            from = cut;
        }
        reader.feed(QByteArrayView(body).sliced(from));
        // That the closing boundary is missing can be known only when no more input comes, so
        // finish() belongs inside the try as much as feed().
        reader.finish();
    } catch (const AppError& error) {
        outcome.error = error.message();
        // The stream may have delivered complete parts before it met the error, such as name and
        // message when the closing boundary is missing. The whole-body reader returns no parts
        // then, so they are dropped here.
        outcome.parts.clear();
    }
    return outcome;
}

void compare(const Outcome& actual, const Outcome& expected, const QByteArray& where) {
    // A failure returns from this helper, not from the calling test, so the text has to say which
    // cut went wrong.
    QVERIFY2(actual.error == expected.error,
             qPrintable(where + ": " + actual.error.toUtf8() + " / " + expected.error.toUtf8()));
    QVERIFY2(actual.parts == expected.parts, where.constData());
}

} // namespace

class TestMultipartStreamReader : public QObject {
    Q_OBJECT

private slots:
    // Every body reads as the whole-body reader reads it, however it is cut: at any one place,
    // and at every pair of places.
    void sameAsTheWholeBodyWhereverItIsCut_data() {
        QTest::addColumn<QByteArray>("body");
        // The number of parts expected, or -1 for a body that must be refused.
        QTest::addColumn<int>("parts");
        const QByteArray fields = part("name", "Ada") + part("message", "Hi\r\nthere");
        QTest::newRow("fields and a photo")
            << fields + part("photo", trickyPhoto()) + closing() << 3;
        QTest::newRow("preamble and epilogue")
            << "preamble\r\n--not it\r\n\r\n" + part("name", "Ada") + closing() + "epilogue\r\n--" +
                   boundary + "\r\n"
            << 1;
        QTest::newRow("duplicate fields") << part("name", "first") + part("name", "second") +
                                                 part("photo", "a") + part("photo", "b") + closing()
                                          << 4;
        QTest::newRow("padding after boundaries")
            << "--" + boundary +
                   " \t\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--" + boundary +
                   "--"
            << 1;
        QTest::newRow("a part without headers")
            << "--" + boundary + "\r\n\r\nno headers\r\n" + closing() << 1;
        QTest::newRow("empty parts") << part("a", "") + part("b", "") + closing() << 2;
        QTest::newRow("no parts at all") << closing() << 0;
        QTest::newRow("missing closing boundary") << fields + part("photo", "abc") << -1;
        QTest::newRow("boundary cut short at the end") << fields + "--" + boundary.chopped(2) << -1;
        QTest::newRow("no opening boundary") << QByteArray("just text\r\n") << -1;
        QTest::newRow("empty body") << QByteArray() << -1;
        QTest::newRow("no blank line after headers")
            << "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n--" + boundary +
                   "--\r\n"
            << -1;
        QTest::newRow("an empty part before the next boundary")
            << "--" + boundary + "\r\n\r\n--" + boundary + "--\r\n"
            << -1;
        QTest::newRow("malformed header line")
            << "--" + boundary + "\r\nnot a header\r\n\r\nx\r\n" + closing() << -1;
    }
    void sameAsTheWholeBodyWhereverItIsCut() {
        QFETCH(QByteArray, body);
        QFETCH(int, parts);
        const Outcome expected = whole(body);
        // Checks the reference result first. Otherwise two readers that are wrong in the same way
        // would agree and pass.
        if (parts < 0) {
            QVERIFY(!expected.error.isEmpty());
        } else {
            QCOMPARE(expected.parts.size(), parts);
        }
        compare(streamed(body, {}), expected, "whole");
        // Both end points are included, so an empty first and an empty last piece are covered too.
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            compare(streamed(body, {cut}), expected, "cut at " + QByteArray::number(cut));
        }
        // A body of n bytes gives n(n-1)/2 pairs, 4950 for 100 bytes, so the rows have to stay
        // short. With second equal to first the middle piece is empty.
        for (qsizetype first = 1; first < body.size(); ++first) {
            for (qsizetype second = first; second < body.size(); ++second) {
                compare(streamed(body, {first, second}), expected,
                        "cut at " + QByteArray::number(first) + " and " +
                            QByteArray::number(second));
            }
        }
    }

    // A large part in pieces of every size holds no more than its pieces in memory: the data
    // comes out as it goes in, not at the end.
    void aLargePartComesOutAsItArrives() {
        QByteArray photo(4 * 1024 * 1024, '\0');
        // With random bytes a lost, repeated or misplaced piece shows up in the final comparison,
        // which uniform data could hide.
        for (qsizetype i = 0; i < photo.size(); ++i) {
            photo[i] = char(QRandomGenerator::global()->bounded(256));
        }
        const QByteArray body = part("photo", photo) + closing();
        QByteArray received;
        qsizetype largestPiece = 0;
        qsizetype largestHeld = 0;
        MultipartStreamReader::Events events;
        events.partBegins = [](const std::optional<QString>&) {};
        events.partData = [&](QByteArrayView data) { received.append(data); };
        events.partEnds = [] {};
        MultipartStreamReader reader(boundary, events);
        qsizetype fed = 0;
        while (fed < body.size()) {
            // Pieces of 1 to 70000 bytes, with the last one cut down to what is left of the body.
            const qsizetype size = std::min<qsizetype>(
                1 + QRandomGenerator::global()->bounded(70000), body.size() - fed);
            reader.feed(QByteArrayView(body).sliced(fed, size));
            fed += size;
            largestPiece = std::max(largestPiece, size);
            // fed also counts bytes that are not photo: 72 for the boundary line and headers
            // before it and 28 for what follows it. That overhead of 100 stays within the 200
            // allowed below, so a reader that held the photo back would exceed the limit.
            largestHeld = std::max(largestHeld, fed - 2 - received.size());
        }
        reader.finish();
        QVERIFY(reader.closed());
        QCOMPARE(received, photo);
        // What is not handed on yet is at most the part's headers and a possible boundary.
        QVERIFY2(largestHeld < 200 + largestPiece, QByteArray::number(largestHeld).constData());
    }

    void headersBeyondTheirLimitAreRefusedEarly() {
        // The padding alone is as long as the limit, so the header name takes the block over it.
        // No line end follows, and the error is expected from feed(), without waiting for
        // finish().
        const QByteArray body =
            "--" + boundary + "\r\nX-Long: " + QByteArray(MultipartReader::maxHeaderBlockSize, 'a');
        MultipartStreamReader::Events events;
        events.partBegins = [](const std::optional<QString>&) {};
        events.partData = [](QByteArrayView) {};
        events.partEnds = [] {};
        MultipartStreamReader reader(boundary, events);
        // No closing boundary has come yet: the headers alone are too large.
        QVERIFY_THROWS_EXCEPTION(AppError, reader.feed(body));
    }

    void invalidBoundariesAreRefused_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("carriage return") << QByteArray("a\rb");
        QTest::newRow("line feed") << QByteArray("a\nb");
    }
    void invalidBoundariesAreRefused() {
        QFETCH(QByteArray, value);
        // The constructor itself must throw, before anything is fed. The empty events are enough
        // as no callback is reached.
        QVERIFY_THROWS_EXCEPTION(AppError, MultipartStreamReader(value, {}));
    }
};

// The reader works through direct calls, so the tests need neither an application object nor an
// event loop.
QTEST_APPLESS_MAIN(TestMultipartStreamReader)
#include "test_multipart_stream_reader.moc"

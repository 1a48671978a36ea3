/*
 * Checks MultipartReader against bodies and Content-Type values assembled by hand. The slots come
 * in pairs: a _data method fills a table, and QTest runs the slot of the matching name once per
 * row, which fetches the columns and calls the reader. field() and closing() wrap the bytes of a
 * row in one shared boundary, so a row spells out little more than what it is about. Accepted
 * bodies are compared part by part, refused ones by the kind of AppError and mostly its text, and
 * one pair bounds the running time.
 */
#include "base/app_error.h"
#include "net/multipart_reader.h"

#include <QElapsedTimer>
#include <QTest>

using namespace glimmora;

// Test columns hold their cells by meta type, and a list of parts gets its meta type through its
// element type. The macro has to stand at global scope, outside the namespace.
Q_DECLARE_METATYPE(glimmora::MultipartPart)
Q_DECLARE_METATYPE(glimmora::ContentTypeInfo::Kind)

namespace glimmora {

// QTest finds this overload by argument-dependent lookup, so it has to live in the namespace of
// MultipartPart. QTest frees the text with delete[], which is what qstrdup's allocation needs.
// Percent encoding keeps binary data printable in a failure message: CRLF shows as %0D%0A, while
// the listed punctuation stays readable.
char* toString(const MultipartPart& part) {
    const QByteArray name = part.name ? "\"" + part.name->toUtf8() + "\"" : "(no name)";
    return qstrdup(name + " " + part.data.toPercentEncoding(" /:;=\"\\-"));
}

} // namespace glimmora

namespace {

using Parts = QList<MultipartPart>;

// 20 bytes that begin with four dashes of their own, so a delimiter line starts with six dashes
// and is 22 bytes long before padding or line end.
const QByteArray boundary = "----glimmora7MA4YWxk";

// A part with one Content-Disposition header.
QByteArray field(const QByteArray& disposition, const QByteArray& data) {
    // The final CRLF belongs to the delimiter that comes next, not to the data, so another field
    // or closing() must follow for the part to be complete.
    return "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n\r\n" + data + "\r\n";
}

QByteArray closing() {
    return "--" + boundary + "--\r\n";
}

MultipartPart named(const QString& name, const QByteArray& data) {
    return {name, data};
}

// Bytes a JPEG may well hold: CRLFs, dashes and near misses of the delimiter.
QByteArray trickyPhoto() {
    // The near misses in order: no line end before the delimiter, a bare LF before it, its last
    // letter missing, an X right after it, padding and then an x after it, one dash too few. The
    // last literal needs its length of 6 spelled out because it starts with a NUL byte, where a
    // plain conversion would stop.
    return QByteArray("\xff\xd8\xff\xe0\r\n--\r\n\r\nx", 13) + "--" + boundary + "\r\n" + "\n--" +
           boundary + "--\r\n" + "\r\n--" + boundary.chopped(1) + "\r\n" + "\r\n--" + boundary +
           "X\r\n" + "\r\n--" + boundary + " x\r\n" + "\r\n-" + boundary + "\r\n" +
           QByteArray("\0\r\r\n\xff\xd9", 6);
}

// The header holds a\"b\\c between its quotes. Dropping the escaping backslashes leaves the five
// characters a"b\c, which the row using this expects as the name.
QByteArray escapedQuoteName() {
    return "form-data; name=\"a\\\"b\\\\c\"";
}

QByteArray escapedQuoteContentType() {
    return "multipart/form-data; boundary=\"a\\\"b\\\\c\"";
}

} // namespace

class TestMultipartReader : public QObject {
    Q_OBJECT

private slots:
    void readsParts_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Parts>("parts");

        // The length is given because of the NUL in the middle: without it the array would end
        // after four bytes.
        const QByteArray jpeg("\xff\xd8\xff\xdb\x00\x43\xff\xd9", 8);
        QTest::newRow("photo and text fields in order")
            << field("form-data; name=\"photo\"; filename=\"photo.jpg\"", jpeg) +
                   field("form-data; name=\"name\"", "Ana") +
                   field("form-data; name=\"message\"", "Congrats!") +
                   field("form-data; name=\"submissionId\"", "s-1") + closing()
            << Parts{named("photo", jpeg), named("name", "Ana"), named("message", "Congrats!"),
                     named("submissionId", "s-1")};
        QTest::newRow("later duplicates kept after earlier ones")
            << field("form-data; name=name", "first") + field("form-data; name=other", "x") +
                   field("form-data; name=name", "second") + closing()
            << Parts{named("name", "first"), named("other", "x"), named("name", "second")};
        QTest::newRow("binary data with CRLF, dashes and near boundaries")
            << field("form-data; name=\"photo\"", trickyPhoto()) + closing()
            << Parts{named("photo", trickyPhoto())};
        // The body holds line, CRLF, CRLF and then the boundary. Just the second CRLF is part of
        // the delimiter, so the first must survive in the data.
        QTest::newRow("data ending in CRLF keeps it")
            << field("form-data; name=a", "line\r\n") + closing() << Parts{named("a", "line\r\n")};
        QTest::newRow("empty data")
            << field("form-data; name=message", "") + closing() << Parts{named("message", "")};
        // The preamble holds two lines that start like the delimiter but go on with X or with a
        // single dash and x, so neither opens the body. The epilogue holds a complete boundary
        // line and a blank line, which must not start a second part once the closing boundary was
        // read.
        QTest::newRow("preamble and epilogue ignored")
            << "preamble\r\n--" + boundary + "X\r\n--" + boundary + "-x\r\n" +
                   field("form-data; name=a", "1") + "--" + boundary + "--\r\nepilogue\r\n--" +
                   boundary + "\r\n\r\n"
            << Parts{named("a", "1")};
        // The first boundary follows an x instead of a line end and does not count. Were it taken,
        // an extra nameless part would appear before a.
        QTest::newRow("opening boundary after a preamble's CRLF only")
            << "x--" + boundary + "\r\n\r\n" + field("form-data; name=a", "1") + closing()
            << Parts{named("a", "1")};
        // The second part has no headers at all, so its blank line follows the boundary line
        // directly and its name stays unset.
        QTest::newRow("transport padding after boundaries, no CRLF after the last")
            << "--" + boundary + " \t\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--" +
                   boundary + "\t\r\n\r\n2\r\n--" + boundary + "--"
            << Parts{named("a", "1"), MultipartPart{std::nullopt, "2"}};
        // The header value has no space after its colon and trailing blanks after the name, and
        // X-Note has a second colon in its value, so a line must be split at its first colon.
        // Filename ends in the letters of name and must not be mistaken for it.
        QTest::newRow("header names any case, other headers and parameters ignored")
            << "--" + boundary +
                   "\r\ncontent-TYPE: image/jpeg\r\nCONTENT-DISPOSITION:form-data; "
                   "Filename=x.jpg;  NAME=photo  \r\nX-Note: a: b\r\n\r\nP\r\n" +
                   closing()
            << Parts{named("photo", "P")};
        QTest::newRow("quoted name with escapes")
            << field(escapedQuoteName(), "v") + closing() << Parts{named("a\"b\\c", "v")};
        // The semicolon and equals sign stand inside the quotes, so they belong to the name and do
        // not start a parameter x.
        QTest::newRow("quoted name with separators and UTF-8")
            << field("form-data; name=\"caf" + QByteArray("\xc3\xa9") + "; x=1\"", "v") + closing()
            << Parts{named(QString::fromUtf8("café; x=1"), "v")};
        // Four ways to have no name lead to the same result, nullopt. An empty quoted name is
        // among them, so callers do not meet a name that is set but empty.
        QTest::newRow("no name parameter, empty name, no Content-Disposition")
            << field("form-data; filename=\"x.jpg\"", "1") + field("form-data; name=\"\"", "2") +
                   field("", "3") + "--" + boundary + "\r\n\r\n4\r\n" + closing()
            << Parts{MultipartPart{std::nullopt, "1"}, MultipartPart{std::nullopt, "2"},
                     MultipartPart{std::nullopt, "3"}, MultipartPart{std::nullopt, "4"}};
        // A form without parts is valid and gives an empty list, in contrast to an empty body,
        // which refusesMalformedBodies expects to fail.
        QTest::newRow("only the closing boundary") << closing() << Parts{};
    }
    void readsParts() {
        QFETCH(QByteArray, body);
        QFETCH(Parts, parts);
        QCOMPARE(MultipartReader::parse(body, boundary), parts);
        // The views name the same bytes where they lie in the body: nothing is copied.
        const QList<MultipartPartView> views = MultipartReader::parseViews(body, boundary);
        // Guards the loop below, which uses one index for both lists: QCOMPARE leaves the method
        // when the sizes differ.
        QCOMPARE(views.size(), parts.size());
        for (qsizetype i = 0; i < views.size(); ++i) {
            QCOMPARE(views[i].name, parts[i].name);
            QCOMPARE(views[i].data.toByteArray(), parts[i].data);
            // Both ends of the view must lie within the body. The upper bound is inclusive, since
            // a view may end exactly where the body does. It follows that the body has to outlive
            // its views.
            QVERIFY(views[i].data.data() >= body.constData() &&
                    views[i].data.data() + views[i].data.size() <= body.constData() + body.size());
        }
    }

    void refusesMalformedBodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QString noOpening = "Multipart body has no opening boundary";
        const QString noClosing = "Multipart body has no closing boundary";
        const QString noBlankLine = "Multipart part has no blank line after its headers";
        const QString badLine = "Malformed multipart part header line";
        const QString badDisposition = "Malformed Content-Disposition header in a multipart part";
        const QByteArray ok = field("form-data; name=a", "1");

        QTest::newRow("empty body") << QByteArray() << noOpening;
        QTest::newRow("garbage") << QByteArray("\x00\xff garbage\r\n\r\n", 15) << noOpening;
        // The body is well formed for the boundary "other", but parse is still asked for the
        // shared one and finds no line that opens it.
        QTest::newRow("other boundary")
            << QByteArray(ok).replace(boundary, "other") + "--other--" << noOpening;
        QTest::newRow("bare LF lines")
            << QByteArray(ok + closing()).replace("\r\n", "\n") << noOpening;
        // Four bytes fewer take away the data, its CRLF and the LF that completes the blank line.
        // The error is still about the closing boundary, so that check takes precedence over the
        // unfinished headers.
        QTest::newRow("truncated in the data") << ok.chopped(4) << noClosing;
        // The ten bytes left are the two leading dashes and the first eight characters of the
        // boundary.
        QTest::newRow("truncated in the closing boundary") << ok + closing().left(10) << noClosing;
        QTest::newRow("ends after a boundary line") << ok + "--" + boundary + "\r\n" << noClosing;
        QTest::newRow("closing boundary without its dashes")
            << ok + "--" + boundary + "\r\n\r\n2\r\n--" + boundary << noClosing;
        // The CRLF that ends the header line is also the start of the delimiter, so nothing is
        // left that could serve as a blank line.
        QTest::newRow("headers run into the boundary")
            << "--" + boundary + "\r\nContent-Disposition: form-data; name=a\r\n" + closing()
            << noBlankLine;
        // Here one CRLF would have to be both blank line and start of the delimiter. A part with
        // neither headers nor data needs a further CRLF, as limitsPartsAndHeaders_data writes it.
        QTest::newRow("empty part") << "--" + boundary + "\r\n\r\n" + closing() << noBlankLine;
        QTest::newRow("bare LF blank line")
            << "--" + boundary + "\r\nContent-Disposition: form-data; name=a\n\n1\r\n" + closing()
            << noBlankLine;
        QTest::newRow("header line without colon")
            << field("", "1").replace(":", "") + closing() << badLine;
        QTest::newRow("space before the colon")
            << field("form-data", "1").replace(":", " :") + closing() << badLine;
        QTest::newRow("empty header name")
            << "--" + boundary + "\r\n: x\r\n\r\n1\r\n" + closing() << badLine;
        // A line that starts with a tab is refused instead of being joined to the header line
        // above it.
        QTest::newRow("folded header line")
            << "--" + boundary +
                   "\r\nContent-Disposition: form-data; name=a\r\n\tfilename=x\r\n\r\n1\r\n" +
                   closing()
            << badLine;
        QTest::newRow("bare CR in a header value")
            << field("form-data; name=a\rb", "1") + closing() << badLine;
        QTest::newRow("unterminated quoted name")
            << field("form-data; name=\"a", "1") + closing() << badDisposition;
        QTest::newRow("name without value")
            << field("form-data; name=", "1") + closing() << badDisposition;
        QTest::newRow("name without =")
            << field("form-data; name", "1") + closing() << badDisposition;
        QTest::newRow("trailing semicolon")
            << field("form-data; name=a;", "1") + closing() << badDisposition;
        // Parameter names are matched in any case, so Name repeats name, and a repeat is an error
        // rather than the last value winning.
        QTest::newRow("name given twice")
            << field("form-data; name=a; Name=b", "1") + closing() << badDisposition;
        // The CRLF inside the argument ends the first header line, which lets field() write two
        // headers.
        QTest::newRow("two Content-Disposition headers")
            << field("form-data; name=a\r\nContent-Disposition: form-data; name=b", "1") + closing()
            << "Multipart part has more than one Content-Disposition header";
        // 0xC3 announces a second byte that does not come. The position in the message counts from
        // the start of the name, not of the body.
        QTest::newRow("name not UTF-8")
            << field("form-data; name=\"\xc3\"", "1") + closing() << "Invalid UTF-8 at byte 0";
    }
    // QFAIL catches a parse that returns normally. The exact message is compared so that a row
    // cannot pass by failing for some other reason.
    void refusesMalformedBodies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        try {
            MultipartReader::parse(body, boundary);
            QFAIL("parse accepted a malformed body");
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::Format);
            QCOMPARE(error.message(), message);
        }
    }

    void refusesUnusableBoundaries_data() {
        QTest::addColumn<QByteArray>("boundary");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("CRLF") << QByteArray("a\r\nb");
    }
    void refusesUnusableBoundaries() {
        QFETCH(QByteArray, boundary);
        try {
            // The body is built from the same boundary, so the refusal must come from the boundary
            // itself. The expected kind is Argument, the caller's mistake, where a bad body gives
            // Format.
            MultipartReader::parse("--" + boundary + "--", boundary);
            QFAIL("parse accepted the boundary");
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::Argument);
        }
    }

    // Up to 1000 parts and 16 KiB of headers (with the blank line) per part.
    void limitsPartsAndHeaders_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");

        // The three line ends are the end of the boundary line, the blank line and the start of
        // the next delimiter, which makes a part with no headers and no data.
        const QByteArray part = "--" + boundary + "\r\n\r\n\r\n";
        QTest::newRow("1000 parts") << part.repeated(1000) + closing() << true;
        QTest::newRow("1001 parts") << part.repeated(1001) + closing() << false;

        const QByteArray start = "--" + boundary + "\r\nX-Pad: ";
        // 4 is the CRLF CRLF that ends the headers and 7 the length of "X-Pad: ". With 16384 as
        // the limit the padding is 16373 bytes, and 7 + 16373 + 4 hits the limit exactly; the next
        // row goes one byte over.
        const qsizetype padding = MultipartReader::maxHeaderBlockSize - 4 - 7;
        QTest::newRow("16 KiB of headers")
            << start + QByteArray(padding, 'x') + "\r\n\r\nv\r\n" + closing() << true;
        QTest::newRow("one byte more")
            << start + QByteArray(padding + 1, 'x') + "\r\n\r\nv\r\n" + closing() << false;
    }
    void limitsPartsAndHeaders() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        // Stays true unless parse throws, so one check at the end serves accepted and refused rows
        // alike.
        bool parsed = true;
        try {
            MultipartReader::parse(body, boundary);
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::Format);
            parsed = false;
        }
        QCOMPARE(parsed, accepted);
    }

    // Inputs that cost a naive or Horspool search time proportional to body size times boundary
    // length; a linear reader gets through them at once.
    void staysLinear_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("boundary");

        const QByteArray longBoundary(8000, 'a');
        // Each near miss is 8004 bytes long and differs from the delimiter in its last byte alone.
        // field() writes the shared boundary, which replace() then swaps for the long one.
        QTest::newRow("near misses of a long boundary")
            << field("form-data; name=a", ("\r\n--" + longBoundary.chopped(1) + "b").repeated(400))
                   .replace(boundary, longBoundary)
            << longBoundary;
        // A search that compares from the end matches 8000 letters before it meets a dash, then
        // moves on by one byte: some 32 thousand million steps for this body.
        QTest::newRow("one letter over and over") << QByteArray(4000000, 'a') << longBoundary;
        // A reader must look past 5000 blanks to learn that a boundary is not one, 400 times over,
        // without going back over the same blanks again and again.
        QTest::newRow("padding after boundaries that never ends in CRLF")
            << field("form-data; name=a",
                     ("\r\n--" + boundary + QByteArray(5000, ' ') + "x").repeated(400)) +
                   closing()
            << boundary;
    }
    void staysLinear() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, boundary);
        QElapsedTimer timer;
        timer.start();
        // Some rows have no closing boundary and do raise an error. The outcome is of no interest
        // here, just the time taken.
        try {
            MultipartReader::parse(body, boundary);
        } catch (const AppError&) {
        }
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // Malformed means the value breaks the header's syntax; NotMultipart means it is readable but
    // is not form data with a usable boundary.
    void readsContentType_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<ContentTypeInfo::Kind>("kind");
        QTest::addColumn<QByteArray>("boundary");

        using Kind = ContentTypeInfo::Kind;
        QTest::newRow("token boundary")
            << QByteArray("multipart/form-data; boundary=----dart-http-boundary-x.1")
            << Kind::Multipart << QByteArray("----dart-http-boundary-x.1");
        QTest::newRow("quoted boundary with separators")
            << QByteArray("multipart/form-data; boundary=\"a b:c/d=e?\"") << Kind::Multipart
            << QByteArray("a b:c/d=e?");
        QTest::newRow("quoted boundary with escapes")
            << escapedQuoteContentType() << Kind::Multipart << QByteArray("a\"b\\c");
        // Type and parameter names ignore case, but the boundary must keep its own, as it is later
        // matched byte for byte against the body.
        QTest::newRow("any case, boundary value kept")
            << QByteArray("Multipart/Form-Data; BOUNDARY=AbC") << Kind::Multipart
            << QByteArray("AbC");
        QTest::newRow("extra parameters and whitespace")
            << QByteArray(" multipart/form-data ;charset=utf-8 ;\tboundary=xyz ; a=\"\" ")
            << Kind::Multipart << QByteArray("xyz");
        QTest::newRow("no boundary")
            << QByteArray("multipart/form-data") << Kind::NotMultipart << QByteArray();
        QTest::newRow("other parameters only") << QByteArray("multipart/form-data; charset=utf-8")
                                               << Kind::NotMultipart << QByteArray();
        // Quotes with nothing between them are valid syntax, hence NotMultipart. The row "boundary
        // without value", with nothing after the equals sign, is Malformed.
        QTest::newRow("empty boundary") << QByteArray("multipart/form-data; boundary=\"\"")
                                        << Kind::NotMultipart << QByteArray();
        QTest::newRow("text/plain")
            << QByteArray("text/plain; boundary=abc") << Kind::NotMultipart << QByteArray();
        QTest::newRow("multipart/mixed")
            << QByteArray("multipart/mixed; boundary=abc") << Kind::NotMultipart << QByteArray();
        QTest::newRow("empty") << QByteArray() << Kind::Malformed << QByteArray();
        QTest::newRow("blank") << QByteArray(" \t") << Kind::Malformed << QByteArray();
        QTest::newRow("semicolons") << QByteArray(";;;") << Kind::Malformed << QByteArray();
        QTest::newRow("no subtype") << QByteArray("multipart") << Kind::Malformed << QByteArray();
        QTest::newRow("empty subtype")
            << QByteArray("multipart/") << Kind::Malformed << QByteArray();
        QTest::newRow("boundary without =")
            << QByteArray("multipart/form-data; boundary") << Kind::Malformed << QByteArray();
        QTest::newRow("boundary without value")
            << QByteArray("multipart/form-data; boundary=") << Kind::Malformed << QByteArray();
        QTest::newRow("trailing semicolon")
            << QByteArray("multipart/form-data; boundary=a;") << Kind::Malformed << QByteArray();
        // Blanks are accepted around semicolons, as the row with extra parameters shows, but not
        // around the equals sign.
        QTest::newRow("space around =")
            << QByteArray("multipart/form-data; boundary = a") << Kind::Malformed << QByteArray();
        QTest::newRow("unterminated quote")
            << QByteArray("multipart/form-data; boundary=\"abc") << Kind::Malformed << QByteArray();
        QTest::newRow("text after the value")
            << QByteArray("multipart/form-data; boundary=a b") << Kind::Malformed << QByteArray();
        QTest::newRow("boundary given twice")
            << QByteArray("multipart/form-data; boundary=a; Boundary=b") << Kind::Malformed
            << QByteArray();
        QTest::newRow("non-ASCII token") << QByteArray("multipart/form-data; boundary=caf\xc3\xa9")
                                         << Kind::Malformed << QByteArray();
        QTest::newRow("control character in quotes")
            << QByteArray("multipart/form-data; boundary=\"a\r\nb\"") << Kind::Malformed
            << QByteArray();
    }
    void readsContentType() {
        QFETCH(QByteArray, value);
        QFETCH(ContentTypeInfo::Kind, kind);
        QFETCH(QByteArray, boundary);
        const ContentTypeInfo info = MultipartReader::parseContentType(value);
        QCOMPARE(info.kind, kind);
        // For kinds other than Multipart the rows expect an empty boundary, even where the value
        // names one, as text/plain does.
        QCOMPARE(info.boundary, boundary);
    }
};

// Runs with a core application and no GUI. The moc file is included below because the class with
// Q_OBJECT is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestMultipartReader)
#include "test_multipart_reader.moc"

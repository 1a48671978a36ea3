/*
 * Checks what Theme::apply() sets up for the whole application: palette, style sheet, bundled
 * images and the interface font, down to how it draws emoji. Each test calls apply() itself and so
 * can run alone, which also means that apply() must bear being called repeatedly in one process.
 */
#include "ui/kit/theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace glimmora;

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void appliesTheDarkPalette() {
        Theme::apply(*qApp);
        const QPalette palette = QApplication::palette();
        QCOMPARE(palette.color(QPalette::Window), Theme::color(Theme::background));
        QCOMPARE(palette.color(QPalette::WindowText), Theme::color(Theme::textPrimary));
        QCOMPARE(palette.color(QPalette::Highlight), Theme::color(Theme::accent));
        QVERIFY(!qApp->styleSheet().isEmpty());
    }

    // The library is static, so its resources exist only once registered.
    void registersTheUiResources_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("symbol") << QStringLiteral(":/branding/glimmora_symbol.png");
        QTest::newRow("add icon") << QStringLiteral(":/icons/24/add.png");
        QTest::newRow("folder icon") << QStringLiteral(":/icons/48/folder_open.png");
    }

    void registersTheUiResources() {
        QFETCH(QString, path);
        Theme::apply(*qApp);
        // A path starting with a colon names a compiled-in resource, so no file on disk can
        // satisfy this.
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    // Where the system has no Segoe UI (Linux, Wine, the offscreen platform), the screens use
    // the plain sans the program ships, at the weights they ask for, never a display font.
    void interfaceFontIsTheShippedSansWithoutSegoeUi_data() {
        QTest::addColumn<int>("weight");
        QTest::newRow("normal") << int(QFont::Normal);
        QTest::newRow("demibold") << int(QFont::DemiBold);
        QTest::newRow("bold") << int(QFont::Bold);
    }

    void interfaceFontIsTheShippedSansWithoutSegoeUi() {
        QFETCH(int, weight);
        if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI"))) {
            QSKIP("This system has Segoe UI");
        }
        Theme::apply(*qApp);
        QCOMPARE(Theme::interfaceFamily(), QStringLiteral("Roboto"));
        // QFontInfo tells which font was actually matched, while QFont would only repeat what was
        // asked for.
        const QFontInfo info(Theme::font(16, QFont::Weight(weight)));
        QCOMPARE(info.family(), QStringLiteral("Roboto"));
        // Normal is 400, demibold 600 and bold 700. A demibold request may thus be met by a 500 or
        // 700 face, but not by the normal one.
        QVERIFY2(qAbs(info.weight() - weight) <= 100, qPrintable(QString::number(info.weight())));
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Roboto"));
    }

    // Event names typed by the operator and guests' texts on the screens may hold emoji.
    void screenTextDrawsEmojiInColour() {
        Theme::apply(*qApp);
        // Draws the text and counts its strongly coloured pixels. Grey text edges fail the
        // saturation limit, and the value limit drops dark pixels, which can be saturated without
        // looking coloured.
        const auto colourful = [](const QString& text) {
            QLabel label(text);
            label.setFont(Theme::font(28));
            label.adjustSize();
            const QImage image = label.grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor colour = image.pixelColor(x, y);
                    count += colour.hsvSaturation() > 120 && colour.value() > 80;
                }
            }
            return count;
        };
        // Private use characters are not emoji, so this text sets the baseline: with 0 here, the
        // count below must come from the emoji.
        QCOMPARE(colourful(QStringLiteral("Gala \U000F0001\U000F0002")), 0);
        QVERIFY(colourful(QStringLiteral("Gala \u2728\U0001F389")) > 40);
    }

    void symbolIsASquareTransparentImage() {
        Theme::apply(*qApp);
        const QImage symbol(QStringLiteral(":/branding/glimmora_symbol.png"));
        QCOMPARE(symbol.size(), QSize(512, 512));
        QVERIFY(symbol.hasAlphaChannel());
        // An alpha channel alone would also fit a fully opaque or an empty image, so a clear
        // corner and a nearly opaque centre are both required.
        QCOMPARE(qAlpha(symbol.pixel(0, 0)), 0);
        QVERIFY(qAlpha(symbol.pixel(256, 256)) > 200);
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"

#include "ui/kit/theme.h"

#include <QApplication>
#include <QFile>
#include <QImage>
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
        QTest::newRow("add icon") << QStringLiteral(":/icons/add.svg");
        QTest::newRow("folder icon") << QStringLiteral(":/icons/folder_open.svg");
    }

    void registersTheUiResources() {
        QFETCH(QString, path);
        Theme::apply(*qApp);
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    void symbolIsASquareTransparentImage() {
        Theme::apply(*qApp);
        const QImage symbol(QStringLiteral(":/branding/glimmora_symbol.png"));
        QCOMPARE(symbol.size(), QSize(512, 512));
        QVERIFY(symbol.hasAlphaChannel());
        QCOMPARE(qAlpha(symbol.pixel(0, 0)), 0);
        QVERIFY(qAlpha(symbol.pixel(256, 256)) > 200);
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"

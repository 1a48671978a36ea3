/*
 * Checks a simple page with a title, a message and an optional back control, by itself and inside
 * a screen stack. The checks look at the page from outside: label texts, child widgets, the back
 * signal and whether the page is deleted after it leaves the stack. A last slot saves a picture of
 * the page and verifies that the file was written.
 */
#include "support/screenshots.h"
#include "ui/kit/back_button.h"
#include "ui/kit/theme.h"
#include "ui/placeholder/placeholder_page.h"
#include "ui/shell/screen_stack.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

class TestPlaceholderPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void showsTitleAndMessage() {
        PlaceholderPage page(QStringLiteral("Create Event"),
                             QStringLiteral("Event creation arrives in a coming update."));
        // findChildren searches the whole widget tree, so the texts are found however deeply the
        // labels are nested in layouts.
        QStringList texts;
        for (const QLabel* label : page.findChildren<QLabel*>()) {
            texts << label->text();
        }
        QVERIFY(texts.contains(QStringLiteral("Create Event")));
        QVERIFY(texts.contains(QStringLiteral("Event creation arrives in a coming update.")));
        QCOMPARE(page.title(), QStringLiteral("Create Event"));
    }

    void backControlIsOptional_data() {
        QTest::addColumn<bool>("showBack");
        QTest::newRow("with back") << true;
        QTest::newRow("without back") << false;
    }

    void backControlIsOptional() {
        QFETCH(bool, showBack);
        PlaceholderPage page(QStringLiteral("Title"), QStringLiteral("Message"), showBack);
        // Without a back control the accessor gives null, and the second check makes sure that no
        // BackButton child exists either.
        QCOMPARE(page.backButton() != nullptr, showBack);
        QCOMPARE(page.findChildren<BackButton*>().size(), showBack ? 1 : 0);
    }

    void backClickLeavesThePageInAStack() {
        ScreenStack stack;
        stack.resize(800, 600);
        stack.push(new QWidget);
        // QPointer turns null when the page is destroyed, which lets the last check see the
        // deletion without touching freed memory.
        QPointer<PlaceholderPage> page =
            new PlaceholderPage(QStringLiteral("Load Event"), QStringLiteral("Soon."));
        stack.push(page);
        connect(page, &PlaceholderPage::backRequested, &stack, &ScreenStack::pop);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QSignalSpy back(page, &PlaceholderPage::backRequested);

        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QCOMPARE(back.count(), 1);
        QCOMPARE(stack.count(), 1);
        // No event loop runs between the click and the check, so deferred deletions are delivered
        // by hand here; a page released with deleteLater would otherwise still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.isNull());
    }

    void screenshot() {
        PlaceholderPage page(QStringLiteral("Create Event"),
                             QStringLiteral("Event creation arrives in a coming update."));
        page.resize(1000, 760);
        QVERIFY(page.grab().save(
            QDir(test::screenshotFolder()).filePath(QStringLiteral("placeholder_page.png"))));
    }
};

QTEST_MAIN(TestPlaceholderPage)
#include "test_placeholder_page.moc"

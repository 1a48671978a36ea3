/*
 * Shows the events page over event folders really created on disk and checks its empty states, its
 * cards, its notices and the signals it sends. addEvent() fills a location, which reaches the page
 * in one of two ways: saved as the last location before the page is built, or handed out by the
 * fake dialogs when the select button is clicked. Loading goes on after the page is shown, so
 * titles, cards and card details are awaited.
 */
#include "event/event_files.h"
#include "event/event_storage.h"
#include "support/fake_file_dialogs.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/events/events_page.h"
#include "ui/events/load_event_card.h"
#include "ui/events/load_event_status_badge.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

class TestEventsPage : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the run, so each test that adds events works in a subfolder of its
    // own.
    QTemporaryDir m_dir;
    std::shared_ptr<FakeFileDialogs> m_dialogs;

    // Goes through EventFiles for creation and status alike, so the page reads what the program
    // itself writes. A running event needs no further step after its creation.
    EventModel addEvent(const QString& location, const QString& name, EventStatus status,
                        int photos) {
        NewEvent request;
        request.eventName = name;
        request.clientName = QStringLiteral("Ada Lovelace");
        request.eventDate = DateTime::local(QDate(2026, 3, 5), QTime(0, 0));
        request.saveLocation = location;
        EventModel event = EventFiles::createEvent(request);
        if (status == EventStatus::Paused) {
            event = EventFiles::pauseEvent(event);
        } else if (status == EventStatus::Closed) {
            event = EventFiles::closeEvent(event);
        }
        // For 12 photos this writes p0.jpg to p11.jpg. Their content is only the text "jpg",
        // enough for a count of files but not for decoding; 0 writes none.
        for (int i = 0; i < photos; ++i) {
            writeFile(
                QDir(event.eventFolderPath()).filePath(QStringLiteral("Photos/p%1.jpg").arg(i)),
                "jpg");
        }
        return event;
    }

    // Only the width varies, as the screenshots compare layouts by width. Gives null if the window
    // is not exposed in time.
    std::unique_ptr<EventsPage> shown(int width) {
        auto page = std::make_unique<EventsPage>(m_dialogs);
        page->resize(width, 800);
        page->show();
        return QTest::qWaitForWindowExposed(page.get()) ? std::move(page) : nullptr;
    }

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void init() {
        QVERIFY(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        // Other tests save a last location, and a page loads it when it opens. Left in place, it
        // would keep the next page from starting with nothing chosen.
        QFile::remove(EventFiles::lastEventLocationFile());
        m_dialogs = std::make_shared<FakeFileDialogs>();
    }

    // Escape leaves the screen as its back control does.
    void escapeGoesBack() {
        const auto page = shown(1000);
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QSignalSpy back(page.get(), &EventsPage::backRequested);
        // The focus is put on a child, so Escape has to work for the whole page and not just when
        // the page itself receives the key.
        page->selectButton()->setFocus();
        QTest::keyClick(page->selectButton(), Qt::Key_Escape);
        QCOMPARE(back.size(), 1);
    }

    void theStatesFollowOneAnother() {
        const auto page = shown(1000);
        QCOMPARE(page->emptyTitle(), QStringLiteral("Choose an event location"));
        QCOMPARE(page->locationText(), QStringLiteral("No event location selected"));
        const QString empty = m_dir.filePath(QStringLiteral("empty"));
        QDir().mkpath(empty);
        m_dialogs->answers = {empty};
        page->selectButton()->click();
        // An existing folder without events gets its own title, different from the one shown
        // before a choice is made.
        QTRY_COMPARE(page->emptyTitle(), QStringLiteral("No events found"));
        QCOMPARE(page->locationText(), empty);
    }

    void cardsShowStatusDetailsAndOpenTheirEvent() {
        const QString location = m_dir.filePath(QStringLiteral("cards"));
        QDir().mkpath(location);
        addEvent(location, QStringLiteral("Running Gala"), EventStatus::Running, 12);
        addEvent(location, QStringLiteral("Paused Gala"), EventStatus::Paused, 1);
        addEvent(location, QStringLiteral("Closed Gala"), EventStatus::Closed, 0);
        // Has to be finished before the page is built, since no click follows that would load the
        // location.
        wait(EventStorage::saveLastEventLocation(location));
        const auto page = shown(1000);
        QTRY_COMPARE(page->cards().size(), 3);
        // The cards can appear before their photos are counted, so the details are awaited
        // separately.
        QTRY_VERIFY(page->cards().first()->detailsText().contains(QStringLiteral("Photo")));
        // Keyed by event name, so the checks do not depend on the order of the cards.
        QHash<QString, QString> details;
        QHash<QString, QString> badges;
        for (LoadEventCard* card : page->cards()) {
            details.insert(card->event().eventName(), card->detailsText());
            badges.insert(card->event().eventName(), card->badge()->text());
            QVERIFY(card->isEnabled());
        }
        // 5 March 2026 reads 05/03/2026, day first. The noun is singular for exactly 1 photo and
        // plural for 12 and for 0.
        QCOMPARE(details.value("Running Gala"), "Ada Lovelace • 05/03/2026 • 12 Photos");
        QCOMPARE(details.value("Paused Gala"), "Ada Lovelace • 05/03/2026 • 1 Photo");
        QCOMPARE(details.value("Closed Gala"), "Ada Lovelace • 05/03/2026 • 0 Photos");
        QCOMPARE(badges.value("Running Gala"), "LIVE");
        QCOMPARE(badges.value("Paused Gala"), "PAUSED");
        QCOMPARE(badges.value("Closed Gala"), "CLOSED");

        QSignalSpy opened(page.get(), &EventsPage::eventOpened);
        for (LoadEventCard* card : page->cards()) {
            // Clicks near the card's corner, away from any control in its middle, so the card's
            // surface itself has to respond.
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
        }
        // One signal per card: paused and closed events open just as the running one does.
        QCOMPARE(opened.size(), 3);
    }

    void aVanishedChoiceIsToldAtTheBottom() {
        const auto page = shown(1000);
        // This folder is never created, so the choice fails when the page tries to load it.
        m_dialogs->answers = {m_dir.filePath(QStringLiteral("nowhere"))};
        page->selectButton()->click();
        QTRY_COMPARE(page->notices()->messages(),
                     QStringList{QStringLiteral("Unable to load events: Exception: Selected event "
                                                "location does not exist.")});
        // A failed choice leaves the page at its starting state; it must not pass for a location
        // without events.
        QCOMPARE(page->emptyTitle(), QStringLiteral("Choose an event location"));
    }

    void screenshots_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("events_1000") << 1000;
        QTest::newRow("events_600") << 600;
        QTest::newRow("events_460") << 460;
    }
    void screenshots() {
        QFETCH(int, width);
        // A folder for each width. In a shared one the second row would find six events and not
        // three.
        const QString location = m_dir.filePath(QStringLiteral("shots%1").arg(width));
        QDir().mkpath(location);
        addEvent(location, QStringLiteral("Spring Gala 2026"), EventStatus::Running, 12);
        // The long name shows how a card handles a title wider than the narrow windows allow.
        addEvent(location, QStringLiteral("Wedding of Ada and Charles at the Old Observatory Hall"),
                 EventStatus::Paused, 1);
        addEvent(location, QStringLiteral("Company Summer Party"), EventStatus::Closed, 0);
        wait(EventStorage::saveLastEventLocation(location));
        const auto page = shown(width);
        QTRY_COMPARE(page->cards().size(), 3);
        QTRY_VERIFY(page->cards().first()->detailsText().contains(QStringLiteral("Photo")));
        QTest::qWait(100);
        QVERIFY(page->grab().save(
            QDir(screenshotFolder())
                .filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"))));
    }
};

QTEST_MAIN(TestEventsPage)
#include "test_events_page.moc"

#include "design/design_fonts.h"
#include "design/design_geometry.h"
#include "event/event_files.h"
#include "support/design_fixtures.h"
#include "support/fake_file_dialogs.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/design_setup/built_in_frame_thumbnail.h"
#include "ui/design_setup/design_setup_page.h"
#include "ui/design_setup/shape_button.h"
#include "ui/design_setup/text_setting_group.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/design_preview.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

class TestDesignSetupPage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<FakeFileDialogs> m_dialogs;
    int m_number = 0;

    DesignSetupDetails details(const QString& name = QStringLiteral("Spring Gala")) {
        DesignSetupDetails details;
        details.eventName = name + QString::number(++m_number);
        details.clientName = QStringLiteral("Ada Lovelace");
        details.eventDate = DateTime::local(QDate(2026, 3, 5), QTime(0, 0));
        details.saveLocation = m_dir.filePath(QStringLiteral("events%1").arg(m_number));
        QDir().mkpath(details.saveLocation);
        return details;
    }

    std::unique_ptr<DesignSetupPage> shown(DesignSetupDetails given,
                                           std::optional<EventModel> edited = std::nullopt,
                                           QSize size = QSize(1280, 860)) {
        auto page =
            std::make_unique<DesignSetupPage>(std::move(given), std::move(edited), m_dialogs);
        page->resize(size);
        page->show();
        return QTest::qWaitForWindowExposed(page.get()) ? std::move(page) : nullptr;
    }

    ShapeButton* shapeButton(DesignSetupPage& page, const QString& value) {
        for (ShapeButton* button : page.shapeButtons()) {
            if (button->value() == value) {
                return button;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        DesignFonts::registerBundled();
        Theme::apply(*qApp);
    }
    void init() { m_dialogs = std::make_shared<FakeFileDialogs>(); }

    void shapesDecideTheButtonsAndFrames() {
        const auto page = shown(details());
        shapeButton(*page, QStringLiteral("Rounded Rectangle"))->click();
        QCOMPARE(page->controller().design().selectedShape, QStringLiteral("Rounded Rectangle"));
        QCOMPARE(page->frameThumbnails().size(), 3);
        QCOMPARE(page->frameThumbnails().first()->assetKey(),
                 builtInFrameAssets(QStringLiteral("Rounded Rectangle")).first());
        QVERIFY(page->downloadButton()->isEnabled() && !page->importButton()->isEnabled());
        shapeButton(*page, QStringLiteral("Custom Shape"))->click();
        QVERIFY(!page->downloadButton()->isEnabled() && page->importButton()->isEnabled());
        QVERIFY(page->frameThumbnails().isEmpty());
    }

    void anEditedBuiltInFrameIsMarked() {
        EventDesign::Fields stored;
        stored.selectedShape = QStringLiteral("Heart");
        stored.framePath = QStringLiteral("/anywhere/glimmora_builtin_heart_frame_3.png");
        stored.messageTextColor = QStringLiteral("white");
        const EventModel event(EventModel::Fields{.eventId = "9", .design = EventDesign(stored)});
        const auto page = shown(details(), event);
        QCOMPARE(page->saveButton()->label(), QStringLiteral("SAVE DESIGN"));
        QVERIFY(page->frameThumbnails().at(2)->isSelected());
        QVERIFY(!page->frameThumbnails().at(0)->isSelected());
        QCOMPARE(page->messageGroup()->colorBox()->currentText(), QStringLiteral("White"));
        QCOMPARE(page->controller().design().messageTextColor, QStringLiteral("white"));
        QCOMPARE(page->canvasLine(), QStringLiteral("Reading design canvas dimensions..."));
        shapeButton(*page, QStringLiteral("Circle"))->click();
        for (BuiltInFrameThumbnail* thumbnail : page->frameThumbnails()) {
            QVERIFY(!thumbnail->isSelected());
        }
    }

    void aYAdjustmentReachesThePreviewAtOnce() {
        const auto page = shown(details());
        QLineEdit* field = page->nameGroup()->yField();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("2.5"));
        QCOMPARE(page->preview()->design().nameYAdjustment, 2.5);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("-"));
        QCOMPARE(page->preview()->design().nameYAdjustment, 0.0);
        QCOMPARE(field->text(), QStringLiteral("-"));
    }

    void nextCreatesTheEventOnce() {
        const DesignSetupDetails given = details();
        const auto page = shown(given);
        QCOMPARE(page->saveButton()->label(), QStringLiteral("NEXT"));
        QSignalSpy saved(page.get(), &DesignSetupPage::saved);
        page->saveButton()->click();
        page->saveButton()->click();
        QTRY_COMPARE(saved.size(), 1);
        QTest::qWait(100);
        QCOMPARE(saved.size(), 1);
        QVERIFY(page->notices()->messages().isEmpty());
        QCOMPARE(QDir(given.saveLocation).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    void screenshots_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::newRow("design_framed_1280") << "framed" << QSize(1280, 860);
        QTest::newRow("design_frameless_1280") << "frameless" << QSize(1280, 860);
        QTest::newRow("design_mask_900") << "mask" << QSize(900, 900);
        QTest::newRow("design_framed_900") << "framed" << QSize(900, 900);
    }
    void screenshots() {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        const auto page = shown(details(QStringLiteral("Wedding of Ada and Charles at the Old "
                                                       "Observatory ")),
                                std::nullopt, size);
        if (kind == QStringLiteral("framed")) {
            shapeButton(*page, QStringLiteral("Heart"))->click();
            page->frameThumbnails().at(1)->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->canvasLine().startsWith("Design canvas"), 10000);
        } else if (kind == QStringLiteral("mask")) {
            const QString mask = m_dir.filePath(QStringLiteral("star.png"));
            QVERIFY(starMask(400).save(mask));
            m_dialogs->answers = {mask};
            shapeButton(*page, QStringLiteral("Custom Shape"))->click();
            page->importButton()->click();
            QTRY_COMPARE(page->controller().design().customShapePath, std::optional<QString>(mask));
        } else {
            shapeButton(*page, QStringLiteral("Circle"))->click();
        }
        QTest::qWait(600);
        QVERIFY(page->grab().save(
            QDir(screenshotFolder())
                .filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"))));
    }
};

QTEST_MAIN(TestDesignSetupPage)
#include "test_design_setup_page.moc"

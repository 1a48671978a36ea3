#include "net/upload_body_budget.h"

#include <QTest>

#include <vector>

using namespace glimmora;

class TestUploadBodyBudget : public QObject {
    Q_OBJECT

private slots:
    // Waiting bodies get their room in order of arrival: a small one never passes a large one
    // that waits before it, and a body larger than the whole budget gets it alone.
    void roomIsGivenInOrderOfArrival() {
        UploadBodyBudget budget(100);
        std::vector<int> granted;
        const int a = 0, b = 0, c = 0, d = 0;
        QVERIFY(budget.reserve(&a, 60, [] {}));
        QVERIFY(!budget.reserve(&b, 500, [&] { granted.push_back(2); }));
        QVERIFY(!budget.reserve(&c, 10, [&] { granted.push_back(3); }));
        QVERIFY(!budget.reserve(&d, 30, [&] { granted.push_back(4); }));
        QCOMPARE(budget.waiting(), 3);

        budget.release(&a);
        QCOMPARE(granted, std::vector<int>{2});
        QCOMPARE(budget.reserved(), 100);
        budget.release(&b);
        QCOMPARE(granted, (std::vector<int>{2, 3, 4}));
        QCOMPARE(budget.reserved(), 40);
    }

    // A connection that ends while it waits leaves the queue and holds nothing back.
    void aWaiterThatLeavesIsForgotten() {
        UploadBodyBudget budget(100);
        bool grantedLater = false;
        const int a = 0, b = 0, c = 0;
        QVERIFY(budget.reserve(&a, 80, [] {}));
        QVERIFY(!budget.reserve(&b, 80, [] { QFAIL("granted after it left"); }));
        QVERIFY(!budget.reserve(&c, 50, [&] { grantedLater = true; }));
        budget.release(&b);
        QCOMPARE(budget.waiting(), 1);
        budget.release(&a);
        QVERIFY(grantedLater);
        budget.release(&c);
        QCOMPARE(budget.reserved(), 0);
        QCOMPARE(budget.waiting(), 0);
    }

    // A body's room follows the bytes it holds: more as they arrive, less as they go to disk.
    // While it waits for more it keeps what it has, and it gets more before a new body gets any,
    // since finishing gives room back.
    void roomGrowsAndShrinksWithTheBody() {
        UploadBodyBudget budget(100);
        std::vector<int> granted;
        const int a = 0, b = 0, c = 0;
        QVERIFY(budget.reserve(&a, 40, {}));
        QVERIFY(budget.reserve(&b, 40, {}));
        QVERIFY(budget.reserve(&a, 60, {}));
        QCOMPARE(budget.reserved(), 100);
        QVERIFY(!budget.reserve(&c, 10, [&] { granted.push_back(3); }));
        QVERIFY(!budget.reserve(&b, 50, [&] { granted.push_back(2); }));
        QCOMPARE(budget.reservedBy(&b), 40);

        QVERIFY(budget.reserve(&a, 50, {}));
        QCOMPARE(granted, std::vector<int>{2});
        QCOMPARE(budget.reservedBy(&b), 50);
        QCOMPARE(budget.reserved(), 100);
        budget.release(&a);
        QCOMPARE(granted, (std::vector<int>{2, 3}));
        QCOMPARE(budget.reserved(), 60);
        QCOMPARE(budget.waiting(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUploadBodyBudget)
#include "test_upload_body_budget.moc"

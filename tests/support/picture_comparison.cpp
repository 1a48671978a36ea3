/*
 * Compares pictures pixel by pixel with room for small differences. The per-pixel measure yields a
 * mean and a share of strongly different pixels, and both the lossy check and the golden check
 * judge by these two numbers after making sure the sizes agree. An empty failure text means the
 * check found nothing wrong.
 */
#include "support/picture_comparison.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>

namespace glimmora::test {

// The limit itself is excluded: a tolerance of 10 accepts a channel difference of 9 and rejects
// 10.
bool colorsNear(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance && std::abs(a.alpha() - b.alpha()) < tolerance;
}

// Both pictures must have the same size, since the loops follow the first one's. The mean runs
// from 0 to 255, the strong share from 0 to 1.
PictureDifference pictureDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    qint64 strong = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // A pixel counts by its worst channel: (10, 20, 30) against (12, 90, 30) gives 70,
            // which is also strong, being above 64.
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])),
                                    std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            sum += d;
            strong += d > 64 ? 1 : 0;
        }
    }
    const double pixels = static_cast<double>(x.width()) * x.height();
    return {sum / pixels, strong / pixels};
}

QString lossyDifferenceFailure(const QImage& actual, const QImage& expected, double meanLimit,
                               double strongShareLimit) {
    if (actual.size() != expected.size()) {
        return QStringLiteral("%1 x %2 instead of %3 x %4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    const PictureDifference difference = pictureDifference(actual, expected);
    if (difference.mean < meanLimit && difference.strongShare < strongShareLimit) {
        return {};
    }
    return QStringLiteral("mean difference %1, strongly different share %2")
        .arg(difference.mean)
        .arg(difference.strongShare);
}

GoldenCheck checkGolden(const QImage& picture, const QString& folder, const QString& name) {
    GoldenCheck check;
    const QString reference = QDir(folder).filePath(name + QStringLiteral(".png"));
    // Being set is enough, whatever the value. The picture then replaces the reference and nothing
    // is compared.
    if (qEnvironmentVariableIsSet("GLIMMORA_UPDATE_GOLDEN")) {
        QDir().mkpath(folder);
        check.written = picture.save(reference, "PNG");
        if (!check.written) {
            check.failure = QStringLiteral("could not write ") + reference;
        }
        return check;
    }
    const QImage expected(reference);
    if (expected.isNull()) {
        check.failure = QStringLiteral("missing reference ") + reference;
    } else if (expected.size() != picture.size()) {
        check.failure = QStringLiteral("%1 is %2x%3, the picture %4x%5")
                            .arg(reference)
                            .arg(expected.width())
                            .arg(expected.height())
                            .arg(picture.width())
                            .arg(picture.height());
    } else {
        const PictureDifference diff = pictureDifference(picture, expected);
        // The share catches small local changes that the mean hides: 60 of 10,000 pixels off by
        // 100 give a mean of only 0.6, but a share of 0.006, which fails.
        if (diff.mean >= 2.0 || diff.strongShare >= 0.005) {
            check.failure = QStringLiteral("%1 differs: mean %2, strong %3")
                                .arg(reference)
                                .arg(diff.mean)
                                .arg(diff.strongShare);
        }
    }
    return check;
}

} // namespace glimmora::test

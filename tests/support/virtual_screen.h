#pragma once

#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace glimmora::test {

// A screen of its own for windows of the program's real processes: Xvfb at a given size, the
// windows moved and sized by xdotool, the whole screen grabbed with ImageMagick's import. Every
// program started after start() (the test's children) draws on it.
class VirtualScreen {
public:
    VirtualScreen() = default;
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // The first tool it needs that this machine lacks; empty when all are there.
    static QString missingTool();

    // Starts the screen and points DISPLAY and QT_QPA_PLATFORM at it; false when it does not
    // start.
    bool start(QSize size);
    // Moves the window with this title to the screen's top left corner and sizes it to the
    // screen; false when no such window shows within the time-out.
    bool fill(const QString& windowTitle) const;
    // The whole screen as it is now; null when it cannot be grabbed.
    QImage grab() const;

private:
    QSize m_size;
    QString m_display;
    std::unique_ptr<QProcess> m_server;
};

// The texts of the QR codes zbar finds in the picture, as zbarimg reads a photo of a screen.
QStringList readWithZbar(const QImage& picture);

} // namespace glimmora::test

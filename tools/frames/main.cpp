/*
 * Renders every pairing of four shapes and three looks into the given folder, creating it if
 * needed, and prints each path once its file is saved. Wrong usage returns 2; a folder or file
 * that cannot be written returns 1.
 */
#include "frame_painter.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

using glimmora::FramePainter;
using glimmora::PhotoShape;

int main(int argc, char* argv[]) {
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: glimmora-frames OUTPUT_FOLDER\n"
               "Writes the twelve built-in frames ({shape}_frame_{n}.png).\n"
               "Run with QT_QPA_PLATFORM=offscreen where there is no display.\n";
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QDir folder(app.arguments().at(1));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }
    const struct {
        PhotoShape shape;
        const char* slug;
    } shapes[] = {{PhotoShape::Circle, "circle"},
                  {PhotoShape::RoundedRectangle, "rounded_rectangle"},
                  {PhotoShape::Diamond, "diamond"},
                  {PhotoShape::Heart, "heart"}};
    for (const auto& shape : shapes) {
        for (const auto look :
             {FramePainter::Look::Gold, FramePainter::Look::Neon, FramePainter::Look::Confetti}) {
            // The look's enum value becomes part of the file name, so gold on a circle is
            // circle_frame_1.png; renumbering the enum would rename the files.
            const QString path = folder.filePath(
                QStringLiteral("%1_frame_%2.png").arg(shape.slug).arg(static_cast<int>(look)));
            // The first failed save ends the run, leaving the frames already written in place.
            if (!FramePainter::render(shape.shape, look).save(path, "PNG")) {
                err << "cannot write " << path << "\n";
                return 1;
            }
            QTextStream(stdout) << path << "\n";
        }
    }
    return 0;
}

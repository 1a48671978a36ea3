/*
 * Renders the symbol at 512 by 512 pixels and saves it as a PNG in the folder given, with exit
 * code 2 for wrong usage and 1 for a failed write.
 */
#include "symbol_painter.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QTextStream err(stderr);
    // Checked before the application starts, so the usage shows without a display.
    if (argc != 2) {
        err << "usage: glimmora-branding OUTPUT_FOLDER\n"
               "Run with QT_QPA_PLATFORM=offscreen where there is no display.\n";
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QDir folder(app.arguments().at(1));
    // mkpath also creates the parent folders.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }
    const QString path = folder.filePath(QStringLiteral("glimmora_symbol.png"));
    if (!glimmora::SymbolPainter::render(512).save(path, "PNG")) {
        err << "cannot write " << path << "\n";
        return 1;
    }
    // Standard output carries only the path, so a script can capture it.
    QTextStream(stdout) << path << "\n";
    return 0;
}

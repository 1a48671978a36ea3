// Writes an event's moderation file over and over, as the operator's photos screen does while a
// wall reads it from a process of its own. Every state written hides "photo_h.jpg".
// Usage: moderation_writer EVENT_FOLDER WRITES

#include "event/photo_moderation.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: moderation_writer EVENT_FOLDER WRITES\n");
        return 2;
    }
    glimmora::PhotoModerationState state;
    state.hidden.insert(QStringLiteral("photo_h.jpg"));
    const int writes = arguments.at(2).toInt();
    for (int write = 0; write < writes; ++write) {
        // Each write differs from the one before.
        state.approvalRequired = write % 2 == 0;
        state.approved = {QStringLiteral("photo_%1.jpg").arg(write)};
        glimmora::PhotoModeration::write(arguments.at(1), state);
    }
    return 0;
}

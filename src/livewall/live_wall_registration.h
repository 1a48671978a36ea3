#pragma once

#include "platform/foreign_process.h"

#include <QString>

#include <optional>

namespace glimmora {

// A running wall's registration under its event, so that an operator application started after
// another one ended finds the wall left running, and ends that very process and no other. A
// small file in a folder only the user can write (the user's runtime folder; on Windows the
// user's own local application data), naming the wall's process: its id, when it started and
// its program. Blocking; safe on any thread.
class LiveWallRegistration {
public:
    struct Wall {
        qint64 processId = 0;
        ForeignProcess::Identity identity;
    };

    // The folder of the registrations, made for this user alone when missing; empty when no
    // such folder can be had, and then no wall registers.
    static QString folder();
    static QString pathFor(const QString& eventId);

    // The wall that registered under the event, if its process still runs as it registered,
    // belongs to this user and runs `executable`; nothing for a file another user could have
    // written, a process that ended (or whose id another process has now), or another program.
    // This process is never a registered wall.
    static std::optional<Wall> find(const QString& eventId, const QString& executable);

    // The wall's side: registers this process under the event, unless a running wall holds
    // the registration. Given up on destruction.
    explicit LiveWallRegistration(QString eventId);
    ~LiveWallRegistration();
    LiveWallRegistration(const LiveWallRegistration&) = delete;
    LiveWallRegistration& operator=(const LiveWallRegistration&) = delete;

    bool take();
    bool isTaken() const { return m_taken; }

private:
    QString m_eventId;
    bool m_taken = false;
};

} // namespace glimmora

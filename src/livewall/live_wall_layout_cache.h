#pragma once

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>

namespace glimmora {

// Where each card of a live wall landed, normalised to the wall's size so that a resize keeps
// every card at the same relative place. Lives as long as its wall is shown.
class LiveWallLayoutCache {
public:
    void remember(const QString& path, QPointF position);
    void rememberCenter(const QString& path, QPointF center);
    std::optional<QPointF> positionFor(const QString& path) const;
    std::optional<QPointF> centerFor(const QString& path) const;
    // Forgets every photo that left the wall.
    void retainPaths(const QSet<QString>& paths);
    // A new generation gives every photo new seeds.
    void relayout();

    int generation() const { return m_generation; }
    // How many photos have a place.
    int placedCount() const { return int(m_positions.size()); }
    bool isEmpty() const { return m_positions.isEmpty() && m_centers.isEmpty(); }

private:
    QHash<QString, QPointF> m_positions;
    QHash<QString, QPointF> m_centers;
    int m_generation = 0;
};

} // namespace glimmora

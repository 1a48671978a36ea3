/*
 * Holds two maps keyed by photo path: a position, as a share of the space the card leaves free,
 * and a centre, as a share of the whole wall.
 */
#include "livewall/live_wall_layout_cache.h"

namespace glimmora {

void LiveWallLayoutCache::remember(const QString& path, QPointF position) {
    m_positions.insert(path, position);
}

void LiveWallLayoutCache::rememberCenter(const QString& path, QPointF center) {
    m_centers.insert(path, center);
}

std::optional<QPointF> LiveWallLayoutCache::positionFor(const QString& path) const {
    const auto found = m_positions.constFind(path);
    return found == m_positions.constEnd() ? std::nullopt : std::optional<QPointF>(*found);
}

std::optional<QPointF> LiveWallLayoutCache::centerFor(const QString& path) const {
    const auto found = m_centers.constFind(path);
    return found == m_centers.constEnd() ? std::nullopt : std::optional<QPointF>(*found);
}

void LiveWallLayoutCache::retainPaths(const QSet<QString>& paths) {
    m_positions.removeIf([&](const auto& entry) { return !paths.contains(entry.key()); });
    m_centers.removeIf([&](const auto& entry) { return !paths.contains(entry.key()); });
}

// Both steps are needed: clearing alone would repeat the search with the old seeds, and a new
// generation alone would leave the remembered places in use.
void LiveWallLayoutCache::relayout() {
    ++m_generation;
    m_positions.clear();
    m_centers.clear();
}

} // namespace glimmora

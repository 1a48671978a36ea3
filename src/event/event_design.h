/*
 * Holds the look of a keepsake as a value without setters: a Fields struct with the stored texts,
 * paths and offsets, and a PhotoShape derived from it. A design is made by filling a Fields and
 * passing it to the constructor, which computes the shape at once. JSON conversion covers Fields
 * alone.
 */
#pragma once

#include "base/json_values.h"
#include "event/photo_shape.h"

#include <QString>

#include <optional>

namespace glimmora {

// How an event's keepsake is drawn. Built whole by the design screen; never changed in place.
class EventDesign {
public:
    // For the shape, colours and positions these initial values also serve EventDesign::fromJson
    // as fallbacks, so changing one changes how documents without that member are read.
    struct Fields {
        // The shape's name as stored, kept as it is.
        QString selectedShape = QStringLiteral("Circle");
        std::optional<QString> backgroundPath;
        std::optional<QString> logoPath;
        std::optional<QString> framePath;
        std::optional<QString> customShapePath;
        QString nameFontFamily = QStringLiteral("Default");
        QString messageFontFamily = QStringLiteral("Default");
        QString nameTextColor = QStringLiteral("White");
        QString messageTextColor = QStringLiteral("White");
        QString namePosition = QStringLiteral("Below Photo");
        QString messagePosition = QStringLiteral("Below Photo");
        double nameYAdjustment = 0;
        double messageYAdjustment = 0;

        bool operator==(const Fields&) const = default;
    };

    // Both constructors run the initialiser of m_shape, so a default design already has the shape
    // that belongs to "Circle".
    EventDesign() = default;
    explicit EventDesign(Fields fields) : m(std::move(fields)) {}

    static EventDesign fromJson(const Json& json);
    Json toJson() const;

    const Fields& fields() const { return m; }
    const QString& selectedShape() const { return m.selectedShape; }
    // The stored shape as the design draws it.
    PhotoShape shape() const { return m_shape; }
    const std::optional<QString>& backgroundPath() const { return m.backgroundPath; }
    const std::optional<QString>& logoPath() const { return m.logoPath; }
    const std::optional<QString>& framePath() const { return m.framePath; }
    const std::optional<QString>& customShapePath() const { return m.customShapePath; }
    const QString& nameFontFamily() const { return m.nameFontFamily; }
    const QString& messageFontFamily() const { return m.messageFontFamily; }
    const QString& nameTextColor() const { return m.nameTextColor; }
    const QString& messageTextColor() const { return m.messageTextColor; }
    const QString& namePosition() const { return m.namePosition; }
    const QString& messagePosition() const { return m.messagePosition; }
    double nameYAdjustment() const { return m.nameYAdjustment; }
    double messageYAdjustment() const { return m.messageYAdjustment; }

    bool operator==(const EventDesign&) const = default;

private:
    // Must stay declared above m_shape: members are initialised in declaration order, and the
    // shape's initialiser reads m.selectedShape.
    Fields m;
    // Read once, when the design is made.
    PhotoShape m_shape = designPhotoShape(m.selectedShape);
};

} // namespace glimmora

#pragma once

#include "base/json_values.h"

#include <QString>
#include <QStringList>

namespace glimmora {

// The eleven design fonts, in the order the design screen offers them.
const QStringList& designFontFamilies();

// One of the design fonts (exact spelling after trimming), else "Default".
QString normalizeDesignFontFamily(const Json* value);
QString normalizeDesignFontFamily(const QString& value);

// The checks an event document passes before it is read; raises a format error naming the
// first failing check, or a plain failure when the document is no JSON object.
void validateEventJson(const Json& document);

} // namespace glimmora

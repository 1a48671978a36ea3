/*
 * Builds a titled column with two combo boxes and a text field, and passes the operator's changes
 * on as signals. Values come in through setValues and go out through the signals, with no copy of
 * the design kept here. The connected Qt signals, activated and textEdited, fire for user input
 * only, so setValues can fill the fields without its values being echoed back as edits.
 */
#include "ui/design_setup/text_setting_group.h"

#include "design/design_geometry.h"
#include "design/design_text_painter.h"
#include "event/event_document.h"
#include "ui/design_setup/design_setup_controller.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/responsive_row.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace glimmora {

namespace {

// Shared by the combo boxes and the Y field so that the three line up.
constexpr int boxWidth = 190;

// Each font entry is written in its own family.
QFont fontOfValue(const QString& value) {
    DesignTextPainter::Style style;
    style.family = designFontFamily(value);
    style.weight = designFontWeight(value, false);
    return DesignTextPainter::fontOfSize(style, 15);
}

// The label takes the spare width, while the field keeps its fixed one.
ResponsiveRow* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* row = new ResponsiveRow(360, 8, parent);
    auto* text = PageChrome::label(label, Theme::font(13), Theme::textMuted, row);
    row->addWidget(text, 1);
    row->addWidget(field, 0);
    return row;
}

} // namespace

// Built on first use and kept for the program's life, so the reference stays valid. These strings
// are both what the box shows and what colorPicked sends.
const QStringList& TextSettingGroup::colorNames() {
    static const QStringList names{QStringLiteral("White"),  QStringLiteral("Black"),
                                   QStringLiteral("Yellow"), QStringLiteral("Cyan"),
                                   QStringLiteral("Green"),  QStringLiteral("Red"),
                                   QStringLiteral("Orange"), QStringLiteral("Pink")};
    return names;
}

TextSettingGroup::TextSettingGroup(const QString& title, const QString& yHint, QWidget* parent)
    : QWidget(parent), m_font(new QComboBox(this)), m_color(new QComboBox(this)),
      m_y(new QLineEdit(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        PageChrome::label(title.toUpper(), Theme::font(12, QFont::Bold), Theme::accentSoft, this));
    for (const QString& value : designFontFamilies()) {
        m_font->addItem(value);
        // The item has just been appended, so its index is count - 1.
        m_font->setItemData(m_font->count() - 1, fontOfValue(value), Qt::FontRole);
    }
    m_color->addItems(colorNames());
    for (QComboBox* box : {m_font, m_color}) {
        box->setFixedWidth(boxWidth);
        box->setMinimumHeight(38);
    }
    m_y->setFixedWidth(boxWidth);
    m_y->setMinimumHeight(38);
    column->addWidget(labelled(QStringLiteral("Font"), m_font, this));
    column->addWidget(labelled(QStringLiteral("Text Color"), m_color, this));
    column->addWidget(labelled(QStringLiteral("Y Adjustment"), m_y, this));
    column->addWidget(PageChrome::label(yHint, Theme::font(12), Theme::textFaint, this));
    // The closed box draws with its own font, not the item's, so it has to be given the picked
    // family as well.
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        m_font->setFont(fontOfValue(m_font->itemText(index)));
        emit fontPicked(m_font->itemText(index));
    });
    connect(m_color, &QComboBox::activated, this,
            [this](int index) { emit colorPicked(m_color->itemText(index)); });
    connect(m_y, &QLineEdit::textEdited, this, &TextSettingGroup::yAdjustmentEdited);
}

void TextSettingGroup::setValues(const QString& font, const QString& color, double yAdjustment) {
    // findText gives -1 for an unknown value, which max turns into the first entry. The match is
    // exact and case-sensitive, so "white" does not find "White". Changing the index this way does
    // not emit activated, so the stored value is not overwritten by the fallback.
    const int fontIndex = std::max(0, m_font->findText(font));
    m_font->setCurrentIndex(fontIndex);
    m_font->setFont(fontOfValue(m_font->itemText(fontIndex)));
    m_color->setCurrentIndex(std::max(0, m_color->findText(color)));
    // The field keeps what the operator types; it is written only when it shows another value.
    if (!m_yShown || DesignSetupController::readYAdjustment(m_y->text()) != yAdjustment) {
        // The field starts out empty, and its text might already read as the first value given.
        // The flag makes sure that the first call writes it. Later calls leave alone any text that
        // reads as the same number, because setText would replace the operator's wording and move
        // the cursor to the end.
        m_yShown = true;
        m_y->setText(formatAdjustment(yAdjustment));
    }
}

} // namespace glimmora

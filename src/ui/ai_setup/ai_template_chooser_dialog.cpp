/*
 * Offers the template library as a scrolling grid of tiles and ends with the id of the one
 * clicked. The constructor builds the tiles once, and arrange() places them in as many columns as
 * the width calls for, again on each resize that changes that number. A click stores the id, emits
 * templateChosen() and accepts the dialog; CLOSE rejects it and leaves the id empty.
 */
#include "ui/ai_setup/ai_template_chooser_dialog.h"

#include "ai/ai_template_library.h"
#include "ui/ai_setup/ai_template_tile.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glimmora {

namespace {

constexpr int margin = 28;
constexpr int spacing = 14;
constexpr int scrollBarRoom = 12;

} // namespace

AiTemplateChooserDialog::AiTemplateChooserDialog(const std::function<bool(const QString&)>& isAdded,
                                                 QWidget* parent)
    : ThemedDialog(parent) {
    setWindowTitle(QStringLiteral("Choose AI Template"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, 24, margin, 24);
    column->setSpacing(14);

    auto* head = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(6);
    titles->addWidget(PageChrome::label(QStringLiteral("Choose AI Template"),
                                        Theme::font(22, QFont::Bold), Theme::textPrimary, this));
    auto* line = PageChrome::label(
        QStringLiteral(
            "Select a ready-made theme. You can edit its name and prompt after adding it."),
        Theme::font(14), Theme::textMuted, this);
    line->setWordWrap(true);
    titles->addWidget(line);
    head->addLayout(titles, 1);
    auto* close = new DashboardButton(QStringLiteral("CLOSE"), QStringLiteral("close"),
                                      DashboardButtonKind::Secondary, this);
    close->setAction([this] { reject(); });
    m_close = close;
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The columns share the width there is, so the grid scrolls only downwards.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(scroll);
    grid->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    m_grid = new QGridLayout(grid);
    // Room at the right for the scroll bar.
    m_grid->setContentsMargins(0, 0, scrollBarRoom, 0);
    m_grid->setSpacing(spacing);
    for (const AiTemplateDefinition& definition : AiTemplateLibrary::templates()) {
        // isAdded is asked once for each template while the dialog is built, so a style added
        // later does not dim a tile that is already here.
        auto* tile = new AiTemplateTile(definition, isAdded(definition.id), grid);
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            if (tile->isAdded()) {
                return;
            }
            // Stored before the signal and accept(), so chosen() already returns the id to a slot
            // of templateChosen() and to the caller once the dialog closes.
            m_chosen = tile->templateId();
            emit templateChosen(m_chosen);
            accept();
        });
        m_tiles.append(tile);
    }
    scroll->setWidget(grid);
    column->addWidget(scroll, 1);
    resize(maxWidth, maxHeight);
    // Fills the grid now: m_columns is still 0 if no resize event has come yet, and arrange()
    // never counts fewer than one column.
    arrange();
}

AiTemplateTile* AiTemplateChooserDialog::tile(const QString& templateId) const {
    for (AiTemplateTile* tile : m_tiles) {
        if (tile->templateId() == templateId) {
            return tile;
        }
    }
    // An id without a tile gives null, so callers must check the result.
    return nullptr;
}

void AiTemplateChooserDialog::fitTo(const QSize& available) {
    // Keeps 32 pixels of the window free in each direction: 800 by 600 gives 768 by 568, while
    // 1200 by 900 stops at 980 by 720.
    resize(qMin(maxWidth, available.width() - 32), qMin(maxHeight, available.height() - 32));
}

void AiTemplateChooserDialog::resizeEvent(QResizeEvent* event) {
    ThemedDialog::resizeEvent(event);
    arrange();
}

void AiTemplateChooserDialog::arrange() {
    // As many columns as tiles of at most 250 pixels need to fill the row.
    const int room = width() - 2 * margin - scrollBarRoom;
    // Divides the room by tile plus gap, rounded up. At width 980 the room is 980 - 56 - 12 = 912,
    // and (912 + 14 + 249) / 264 gives 4 columns of about 217 pixels. The lower bound of 1 also
    // keeps the divisions below valid.
    const int columns = qMax(1, (room + spacing + AiTemplateTile::maxTileWidth - 1) /
                                    (AiTemplateTile::maxTileWidth + spacing));
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    for (AiTemplateTile* tile : m_tiles) {
        // Only takes the tile out of the layout; it stays a child of the grid widget and is placed
        // again below.
        m_grid->removeWidget(tile);
    }
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_grid->addWidget(m_tiles.at(i), i / columns, i % columns);
    }
    // Columns in use share the width equally. The others go back to 0, or a column left empty
    // after going from 4 to 3 would still claim its share.
    for (int c = 0; c < 8; ++c) {
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    m_grid->setRowStretch(m_tiles.size() / columns + 1, 1);
}

} // namespace glimmora

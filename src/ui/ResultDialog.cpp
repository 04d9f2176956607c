/*
 * Shows the outcome of a conversion and lets the user read its log, copy entries from it or open
 * the world. The constructor builds every widget at once, but the log rows are made from the job's
 * entries only when the panel is first unfolded. A delegate measures and paints the message column
 * with one shared text layout routine, so row heights and drawn lines agree. The dialog's result
 * code says whether to launch the viewer, and showResultDialog acts on it after the dialog has
 * ended. The job is held by reference and must outlive the dialog.
 */
#include "ui/ResultDialog.h"

#include "base/ErrorText.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "job/ConversionJob.h"
#include "serve/ViewServer.h"
#include "ui/ShownText.h"
#include "ui/MessageBoxInterface.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace brushlight {

namespace {

// Ties the type letter of a log entry to the label and colour of its row.
struct EntryKind {
    char letter;
    const char* label;
    QColor colour; // invalid: the palette's text colour
};

const EntryKind kKinds[] = {
    {'e', "Error:", QColor(255, 0, 0)},
    {'i', "Info:", QColor()},
    {'w', "Warning:", QColor(0, 0, 255)},
};

const EntryKind& kindOf(char letter)
{
    // Static because the function returns a reference. Its black is a valid colour, so rows of an
    // unlisted letter are painted black with an empty label instead of taking the palette's text
    // colour.
    static const EntryKind unknown{'\0', "", QColor(0, 0, 0)};
    for (const EntryKind& kind : kKinds)
        if (kind.letter == letter)
            return kind;
    return unknown;
}

// The message column shows every entry whole: word-wrapped in the width the
// column has now, a word longer than the column broken anywhere, the item
// as tall as its lines. (The default drawing would cut such a word short.)
class WrappingDelegate final : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    // The width stays the default one; only the height grows. The text is wrapped to the column
    // width less a margin on both sides: a column of 300 with a margin of 3 wraps at 294.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() != kMessageColumn)
            return size;
        QStyleOptionViewItem item = option;
        // Fills in the text and font of this index, which the option passed by the view does not
        // carry yet.
        initStyleOption(&item, index);
        const int width = view_->columnWidth(kMessageColumn) - 2 * textMargin();
        // The 2 extra pixels leave one free above the text, where paint starts it, and one below.
        return {size.width(), std::max(size.height(), textHeight(item.text, item.font, width) + 2)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != kMessageColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // With the text taken out, the style draws only the rest of the cell. Left in, the message
        // would be drawn twice, once cut short.
        item.text.clear();
        // The background, the selection and the focus as usual, then the text.
        QStyle* style = view_->style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view_);
        const QRect area = item.rect.adjusted(textMargin(), 1, -textMargin(), 0);
        // The same colour group choice as for ordinary items: greyed when disabled, and a separate
        // shade when the window is not the active one.
        QPalette::ColorGroup group = QPalette::Disabled;
        if (item.state & QStyle::State_Enabled)
            group = item.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
        const bool selected = item.state & QStyle::State_Selected;
        QTextLayout layout(lines(text), item.font);
        layOut(layout, area.width());
        // The view uses this painter for other cells too, so the pen and the clip must not outlast
        // this one.
        painter->save();
        painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // Keeps the text inside its own row while the row height still belongs to an earlier
        // column width.
        painter->setClipRect(item.rect);
        layout.draw(painter, area.topLeft());
        painter->restore();
    }

private:
    static constexpr int kMessageColumn = 1;

    // Used for measuring and for painting alike; if the two differed, lines would break at other
    // places than the row height allows for.
    int textMargin() const { return view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1; }

    // The message's line feeds as the line breaks a text layout keeps.
    static QString lines(QString text) { return text.replace(u'\n', QChar::LineSeparator); }

    // Breaks the text into lines of the given width, stacks them from 0 downwards and returns
    // their total height. The layout is left ready to draw.
    static qreal layOut(QTextLayout& layout, int width)
    {
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A column narrower than its two margins gives a zero or negative width; at least 1 is
            // used instead.
            line.setLineWidth(std::max(width, 1));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return height;
    }

    // Rounds up, so that a layout 28.3 high gets 29 pixels and its last line is not clipped.
    static int textHeight(const QString& text, const QFont& font, int width)
    {
        QTextLayout layout(lines(text), font);
        return static_cast<int>(std::ceil(layOut(layout, width)));
    }

    QTreeView* view_;
};

} // namespace

// Builds the whole dialog, then calls showLog or hideLog as the last step, since both need the
// finished layout to work out the height.
ResultDialog::ResultDialog(const ConversionJob& job, QWidget* parent) : QDialog(parent), job_(job)
{
    setWindowTitle(QStringLiteral("Brushlight"));
    setSizeGripEnabled(true);
    const bool errors = job.log.errorCount() > 0;

    auto* icon = new QLabel;
    icon->setPixmap(QIcon(QStringLiteral(":/brushlight.svg")).pixmap(32, 32));
    auto* message = new QLabel(errors ? QStringLiteral("Converting map completed with few errors.")
                                      : QStringLiteral("Converting map have completed successfully."));
    message->setObjectName(QStringLiteral("summary"));
    auto* launch = new QCheckBox(QStringLiteral("&Launch VRML viewer now"));
    launch->setObjectName(QStringLiteral("launch"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    viewLog_ = new QPushButton(QStringLiteral("&View Log >>"));
    viewLog_->setObjectName(QStringLiteral("viewLog"));
    hideLog_ = new QPushButton(QStringLiteral("&Hide Log <<"));
    hideLog_->setObjectName(QStringLiteral("hideLog"));
    hideLog_->hide();
    auto* browser = new QPushButton(QStringLiteral("View in &browser"));
    browser->setObjectName(QStringLiteral("viewInBrowser"));

    auto* top = new QGridLayout;
    top->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    top->addWidget(message, 0, 1, Qt::AlignRight);
    top->addWidget(launch, 1, 1, Qt::AlignRight);
    top->addWidget(ok, 0, 2);
    top->addWidget(viewLog_, 1, 2);
    // Shares its grid cell with the View Log button. showLog and hideLog keep exactly one of the
    // two visible.
    top->addWidget(hideLog_, 1, 2);
    top->addWidget(browser, 2, 2);
    top->setColumnStretch(1, 1);

    logPanel_ = new QWidget;
    auto* panel = new QVBoxLayout(logPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("log"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Status"), QStringLiteral("Message")});
    list_->header()->setSectionsClickable(false);
    list_->setRootIsDecorated(false);
    list_->setWordWrap(true);
    list_->setUniformRowHeights(false);
    // The view does not take ownership of a delegate; this one is freed with the list because it
    // is made as its child.
    list_->setItemDelegate(new WrappingDelegate(list_));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows are laid out again for the message column's new width, which
    // follows the dialog's.
    connect(list_->header(), &QHeaderView::sectionResized, list_, [this](int column) {
        if (column == 1)
            list_->doItemsLayout();
    });
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With the bar always present, the width left for messages does not depend on how many rows
    // there are, so wrapping cannot make the bar come and go.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setMinimumHeight(180);
    // The log can be copied: Ctrl+C or the context menu.
    auto* copy = new QAction(QStringLiteral("&Copy"), list_);
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies only while the list itself has the focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(selectedText()); });
    list_->addAction(copy);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    counts_ = new QLabel(QStringLiteral("There are 0 error(s), 0 warning(s)"));
    counts_->setObjectName(QStringLiteral("counts"));
    panel->addWidget(list_, 1);
    panel->addWidget(counts_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(logPanel_, 1);

    // Accepted means "OK with the launch box checked". OK without it ends as Rejected, just like
    // closing the dialog, and nothing is opened.
    connect(ok, &QPushButton::clicked, this, [this, launch] { done(launch->isChecked() ? Accepted : Rejected); });
    connect(browser, &QPushButton::clicked, this, [this] { viewInBrowser(); });
    connect(viewLog_, &QPushButton::clicked, this, &ResultDialog::showLog);
    connect(hideLog_, &QPushButton::clicked, this, &ResultDialog::hideLog);

    resize(520, sizeHint().height());
    // A run with errors opens with its log unfolded.
    if (errors)
        showLog();
    else
        hideLog();
}

// Defined here, where ViewServer is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
ResultDialog::~ResultDialog() = default;

// The server is started by the first call and reused by later ones.
QString ResultDialog::viewInBrowser(const std::function<void(const QString&)>& openUrl)
{
    const std::filesystem::path world(job_.outputFileName);
    try {
        if (!server_) {
            // A bare file name has no parent path, so "base1.wrl" is served from the current
            // folder.
            const std::filesystem::path folder = world.parent_path().empty() ? "." : world.parent_path();
            auto server = std::make_unique<ViewServer>(folder.string(), findBrowserFiles());
            server->start();
            // Stored only after start has returned. If it throws, server_ stays null and the next
            // click tries again.
            server_ = std::move(server);
        }
    } catch (const ErrorText& error) {
        MessageBoxInterface().showMessage(error.what(), MessageStyle::Error);
        return {};
    }
    // Only the file name goes into the page path, because the world's own folder is what the
    // server serves.
    const QString url = QString::fromStdString(
        server_->url(std::filesystem::path(worldPagePath(world.filename().string())).string()));
    if (openUrl)
        openUrl(url);
    else
        QDesktopServices::openUrl(QUrl(url));
    return url;
}

// Appends one row per log entry without clearing the list, so a second call would double the rows;
// filled_ keeps showLog from making one.
void ResultDialog::fillLog()
{
    for (const LogEntry& entry : job_.log.entries()) {
        const EntryKind& kind = kindOf(entry.type);
        auto* item = new QTreeWidgetItem(list_, {QString::fromLatin1(kind.label), QString::fromStdString(entry.text)});
        for (int column = 0; column < 2; ++column) {
            item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignTop);
            if (kind.colour.isValid())
                item->setForeground(column, kind.colour);
        }
        item->setData(0, Qt::UserRole, QChar::fromLatin1(entry.type));
        item->setToolTip(1, item->text(1));
    }
    // Done after the rows are in, so the column fits the widest label and the message column gets
    // the remaining width.
    list_->resizeColumnToContents(0);
    counts_->setText(QStringLiteral("There are %1 error(s), %2 warning(s)")
                         .arg(job_.log.errorCount())
                         .arg(job_.log.warningCount()));
    filled_ = true;
}

void ResultDialog::showLog()
{
    if (!filled_)
        fillLog();
    // Read before the button is hidden, because hiding a focused widget moves the focus elsewhere.
    // Keyboard users thus stay on the button that undoes the step.
    const bool focused = viewLog_->hasFocus();
    logPanel_->show();
    hideLog_->show();
    viewLog_->hide();
    if (focused)
        hideLog_->setFocus();
    setMaximumHeight(QWIDGETSIZE_MAX);
    // Only ever grows the dialog; a height the user has already made larger is kept.
    resize(width(), std::max(height(), sizeHint().height()));
}

void ResultDialog::hideLog()
{
    const bool focused = hideLog_->hasFocus();
    logPanel_->hide();
    hideLog_->hide();
    viewLog_->show();
    if (focused)
        viewLog_->setFocus();
    // Makes the layout take in the hidden panel at once. Otherwise the minimum height below could
    // still include the log and the dialog would not shrink.
    layout()->activate();
    resize(width(), minimumSizeHint().height());
}

bool ResultDialog::logShown() const
{
    // Asks for the panel's own hidden flag. isVisible would also be false as long as the dialog
    // itself is not on screen.
    return !logPanel_->isHidden();
}

// Goes through the rows from top to bottom, so the text follows the log's order and not the order
// of selecting. With nothing selected it is empty.
QString ResultDialog::selectedText() const
{
    QStringList lines;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->isSelected())
            lines << item->text(0) + u'\t' + item->text(1);
    }
    return lines.join(u'\n');
}

// Blocks until the dialog ends. The world is opened after that, from the job's output file name.
void showResultDialog(const ConversionJob& job, const std::function<void(const QString&)>& open)
{
    ResultDialog dialog(job, currentDialog());
    CurrentDialog registered(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString world = pathText(job.outputFileName);
    if (open)
        open(world);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(world));
}

} // namespace brushlight

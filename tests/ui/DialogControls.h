#pragma once
// What a person sees of a dialog, for the tests that look at dialogs whole:
//
//   visibleControls(dialog)    the controls shown (buttons, labels, fields, lists, ...)
//   mnemonicOf(text)           the letter of "&X" in a control's text
//   describeDialog(dialog)     the widget tree as text: one line per shown
//                              control with its class, object name, visible
//                              text and state, list entries below their list
//
// The description leaves out what depends on the machine (fonts, sizes,
// positions), so it stays the same wherever the tests run and changes only
// when the dialog shows other controls or other texts.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QListWidget>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTreeWidget>

#include <functional>

namespace brushlight::test {

// The widgets a description or a check looks at; their inner parts (a
// field's editor, a list's scroll bars) belong to them.
inline bool isControl(const QWidget* widget)
{
    if (const auto* frame = qobject_cast<const QFrame*>(widget);
        frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine))
        return true;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget)
        || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QGroupBox*>(widget)
        || qobject_cast<const QProgressBar*>(widget) || widget->inherits("brushlight::PlanPreview");
}

// Calls visit(control, depth) for every control shown in top, in the order
// of the widget tree; a group box's controls lie one level deeper.
inline void forEachShownControl(QWidget* top, const std::function<void(QWidget*, int)>& visit, int depth = 0)
{
    for (QObject* child : top->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || !widget->isVisibleTo(top))
            continue;
        if (!isControl(widget)) {
            forEachShownControl(widget, visit, depth);
            continue;
        }
        visit(widget, depth);
        if (qobject_cast<QGroupBox*>(widget))
            forEachShownControl(widget, visit, depth + 1);
    }
}

inline QList<QWidget*> visibleControls(QWidget* dialog)
{
    QList<QWidget*> controls;
    forEachShownControl(dialog, [&controls](QWidget* control, int) { controls << control; });
    return controls;
}

// The text a control shows, with its "&" marks; a label's markup as the
// plain text it shows, a picture as "[picture]".
inline QString shownText(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        QString text = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        text.replace(QChar::ObjectReplacementCharacter, QStringLiteral("[picture]"));
        if (text.isEmpty() && !label->pixmap().isNull())
            text = QStringLiteral("[picture]");
        return text;
    }
    return {};
}

// The mnemonic letter of a text ("&Go" gives 'g'), a null character when it
// has none ("&&" is a plain ampersand).
inline QChar mnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// The controls' texts that share a mnemonic letter, "X: text, text" each; empty when every one is unique.
inline QStringList sharedMnemonics(const QStringList& texts)
{
    QMap<QChar, QStringList> byLetter;
    for (const QString& text : texts)
        if (const QChar letter = mnemonicOf(text); !letter.isNull())
            byLetter[letter] << text;
    QStringList shared;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.value().size() > 1)
            shared << QString(it.key()) + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    return shared;
}

// The texts of the dialog's shown controls that carry a mnemonic: buttons,
// group boxes and the labels that lend theirs to a field.
inline QStringList mnemonicTexts(QWidget* dialog)
{
    QStringList texts;
    for (QWidget* control : visibleControls(dialog)) {
        const auto* label = qobject_cast<const QLabel*>(control);
        if (label && !label->buddy())
            continue;
        if (const QString text = shownText(control); !mnemonicOf(text).isNull())
            texts << text;
    }
    return texts;
}

// One line of text: line breaks written as "\n".
inline QString oneLine(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n"));
}

// The rows of an item view, one line each, its columns separated by " | ".
inline QStringList itemLines(const QAbstractItemView* view)
{
    QStringList lines;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return lines;
    const auto* table = qobject_cast<const QTableView*>(view);
    const auto* tree = qobject_cast<const QTreeView*>(view);
    const QHeaderView* header = table ? table->horizontalHeader() : tree ? tree->header() : nullptr;
    if (header && !header->isHidden()) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->headerData(column, Qt::Horizontal).toString();
        lines << QStringLiteral("header: ") + cells.join(QStringLiteral(" | "));
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << oneLine(model->index(row, column).data().toString());
        const bool selected = view->selectionModel() && view->selectionModel()->isRowSelected(row, QModelIndex());
        lines << QStringLiteral("item: ") + cells.join(QStringLiteral(" | "))
                + (selected ? QStringLiteral(" [selected]") : QString());
    }
    return lines;
}

// The dialog's widget tree as text. normalize is applied to every text shown
// (for paths and numbers that change from run to run).
inline QString describeDialog(QWidget* dialog, const std::function<QString(QString)>& normalize = {})
{
    const auto shown = [&normalize](const QString& text) { return normalize ? normalize(text) : text; };
    QStringList lines;
    lines << QString::fromLatin1(dialog->metaObject()->className()) + QStringLiteral(" \"") + shown(dialog->windowTitle()) + u'"';
    forEachShownControl(dialog, [&](QWidget* control, int depth) {
        const QString indent(2 * (depth + 1), u' ');
        QString line = indent + QString::fromLatin1(control->metaObject()->className());
        if (!control->objectName().isEmpty())
            line += u'#' + control->objectName();
        if (const QString text = shownText(control); !text.isEmpty())
            line += QStringLiteral(" \"") + oneLine(shown(text)) + u'"';
        if (const auto* button = qobject_cast<const QAbstractButton*>(control); button && button->isCheckable())
            line += button->isChecked() ? QStringLiteral(" [checked]") : QStringLiteral(" [unchecked]");
        if (!control->isEnabled())
            line += QStringLiteral(" [disabled]");
        lines << line;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(control))
            for (const QString& item : itemLines(view))
                lines << indent + QStringLiteral("  ") + shown(item);
    });
    return lines.join(u'\n') + u'\n';
}

} // namespace brushlight::test

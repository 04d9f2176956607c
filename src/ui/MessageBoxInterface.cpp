/*
 * Shows messages as modal boxes over the dialog registered last. CurrentDialog objects form a
 * stack: each saves the former owner and restores it on destruction, so they must end in reverse
 * order of creation. showMessage converts the text, then calls showBox directly or through the GUI
 * thread's event loop.
 */
#include "ui/MessageBoxInterface.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

namespace brushlight {

namespace {

// Becomes null when the widget is deleted, so a box then has no parent instead of a dangling one.
QPointer<QWidget> topDialog;

MessageAnswer showBox(const QString& text, MessageStyle style)
{
    QMessageBox box(currentDialog());
    box.setWindowTitle(QStringLiteral("Brushlight"));
    // Error texts quote file and map names: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (style) {
    case MessageStyle::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageStyle::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageStyle::Info: box.setIcon(QMessageBox::Information); break;
    case MessageStyle::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (style == MessageStyle::Question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Anything but Yes, Escape included, counts as No.
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

} // namespace

QWidget* currentDialog()
{
    return topDialog.data();
}

CurrentDialog::CurrentDialog(QWidget* dialog) : previous_(topDialog.data())
{
    topDialog = dialog;
}

CurrentDialog::~CurrentDialog()
{
    topDialog = previous_;
}

MessageAnswer MessageBoxInterface::showMessage(const char* text, MessageStyle style)
{
    const QString shown = QString::fromUtf8(messageText(text));
    // A blocking queued call to the own thread would deadlock, so the GUI thread shows the box
    // itself.
    if (QThread::currentThread() == qApp->thread())
        return showBox(shown, style);
    MessageAnswer answer = MessageAnswer::No;
    // Blocks until the box is closed, which keeps the captured references valid.
    QMetaObject::invokeMethod(
        qApp, [&] { answer = showBox(shown, style); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace brushlight

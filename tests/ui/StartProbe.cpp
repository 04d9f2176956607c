// Preloaded into the desktop program by the program-start test (LD_PRELOAD),
// so that the program runs as built, from its own command line: once the
// program waits on a window, the probe prints which one on standard output
// (for the main dialog also the selected map and the version line) and
// closes it as a user would, the main dialog with "Cancel", so the program
// ends by itself.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void closeTheFirstWindowWaitedOn()
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        poll->stop();
        const QString kind = QString::fromLatin1(window->metaObject()->className());
        print(QStringLiteral("window: %1 \"%2\"").arg(kind, window->windowTitle()));
        if (kind == QLatin1String("brushlight::MainDialog")) {
            if (const auto* list = window->findChild<QListWidget*>(QStringLiteral("mapList")); list && list->currentItem())
                print(QStringLiteral("selected map: ") + list->currentItem()->text());
            for (const QLabel* label : window->findChildren<QLabel*>())
                if (label->text().startsWith(QLatin1String("converter, version ")))
                    print(QStringLiteral("header: ") + label->text());
            if (auto* cancel = window->findChild<QPushButton*>(QStringLiteral("cancel"))) {
                cancel->click();
                return;
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    });
    poll->start(20);
}

// Runs as the application object is made; the watching starts with its event loop.
void startWatching()
{
    QMetaObject::invokeMethod(qApp, closeTheFirstWindowWaitedOn, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatching)

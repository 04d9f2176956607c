// brushlight: the desktop program. Leads through the main dialog, the
// progress of the conversion and its result; `brushlight [FILE]` starts with
// FILE (a .pak archive or a .bsp map) as the input.

#include "job/ConversionJob.h"
#include "base/ErrorText.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"
#include "ui/MainDialog.h"
#include "ui/MessageBoxInterface.h"
#include "ui/ProgressDialog.h"
#include "ui/ResultDialog.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

int main(int argc, char** argv)
{
    using namespace brushlight;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brushlight"));
    QApplication::setDesktopFileName(QStringLiteral("brushlight"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/brushlight.svg")));

    MessageBoxInterface ui;
    try {
        ConversionJob job;
        QSettings settings(QStringLiteral("Tessaline"), QStringLiteral("Brushlight"));
        if (showMainDialog(job, ui, settings, QApplication::arguments()) && showProgressDialog(job, ui)) {
            if (job.doWebPage)
                writeWorldPageWithBrowser(job, findBrowserFiles());
            showResultDialog(job);
        }
    } catch (const ErrorText& error) {
        ui.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        ui.showMessage(nullptr, MessageStyle::Error);
    }
    return 0;
}

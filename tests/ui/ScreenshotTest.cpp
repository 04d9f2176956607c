// The README's pictures of the desktop program: the main dialog on the
// built-in sample, and the result dialog of its conversion with the log
// unfolded. Every test run takes them into the build folder's screenshots/;
// `make screenshots` runs this test with BRUSHLIGHT_SCREENSHOT_DIR naming
// docs/screenshots/, which renews the README's copies.

#include "ui/MainDialog.h"
#include "ui/ProgressDialog.h"
#include "ui/ResultDialog.h"

#include "convert/StandardStages.h"
#include "job/ConversionJob.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"

#include <QListWidget>
#include <QLockFile>
#include <QtTest>

using namespace brushlight;

class ScreenshotTest : public QObject {
    Q_OBJECT

    // A folder of a fixed name, so that the paths the pictures show do not
    // change from run to run; other builds' runs wait for the lock.
    QString folder() const { return QDir::temp().filePath("brushlight-screenshots"); }
    QString picture(const char* name) const
    {
        const QString chosen = qEnvironmentVariable("BRUSHLIGHT_SCREENSHOT_DIR");
        return (chosen.isEmpty() ? QStringLiteral(BRUSHLIGHT_BINARY_DIR "/screenshots") : chosen) + u'/' + name;
    }

    static void save(QWidget& widget, const QString& path)
    {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QPixmap shot = widget.grab();
        QVERIFY(!shot.isNull() && shot.width() > 200 && shot.height() > 100);
        QVERIFY(shot.save(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(lock_.lock());
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(QDir().mkpath(picture("")));
        test::writeFile((folder() + "/sample.pak").toStdString(), test::buildSampleArchive());
    }
    void cleanupTestCase()
    {
        QDir(folder()).removeRecursively();
        lock_.unlock();
    }

    void mainDialogAndResultOfTheSample()
    {
        ConversionJob job;
        test::ScriptedUserInterface ui;
        QSettings settings(folder() + "/settings.ini", QSettings::IniFormat);
        job.inputFileName = (folder() + "/sample.pak").toStdString();
        job.outputFileName = (folder() + "/sample.wrl").toStdString();
        // The sample's doors, platform, train and speakers in action.
        job.doSounds = job.doSubmodels = job.doAnimation = job.doStaticSnds = 1;
        MainDialog dialog(job, ui, settings);
        QVERIFY(dialog.openInput());
        QCOMPARE(dialog.findChild<QListWidget*>("mapList")->currentItem()->text(), QString(test::kSampleMapTitle));
        dialog.resize(dialog.sizeHint());
        save(dialog, picture("main-dialog.png"));

        dialog.go();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        ProgressDialog progress(job, ui, standardStages());
        QCOMPARE(progress.exec(), int(QDialog::Accepted));

        ResultDialog result(job);
        result.showLog();
        result.resize(640, 420);
        save(result, picture("result-dialog.png"));
    }

private:
    QLockFile lock_{QDir::temp().filePath("brushlight-screenshots.lock")};
};

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"

// The README's pictures of the desktop program: the main dialog on the
// built-in sample, its map information, and the result dialog of its
// conversion with the log unfolded. Every test run takes them into the build
// folder's screenshots/; `make screenshots` runs this test with
// BRUSHLIGHT_SCREENSHOT_DIR naming docs/screenshots/, which renews the
// README's copies.
//
// Beside each picture NAME.png lies NAME.txt, the dialog's widget tree as
// text (DialogControls.h). A test run compares the dialogs with the copies in
// docs/screenshots/: a dialog that now shows other controls or other texts
// than its committed picture fails here until `make screenshots` renews them.

#include "ui/MainDialog.h"
#include "ui/MapInfoDialog.h"
#include "ui/ProgressDialog.h"
#include "ui/ResultDialog.h"

#include "convert/StandardStages.h"
#include "input/MemoryFile.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/SampleArchive.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFiles.h"
#include "ui/DialogControls.h"

#include <QCheckBox>
#include <QListWidget>
#include <QLockFile>
#include <QRegularExpression>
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

    bool renewing() const { return !qEnvironmentVariableIsEmpty("BRUSHLIGHT_SCREENSHOT_DIR"); }

    // The description of a dialog: the same on every machine and run, so the
    // fixed folder's path and the world's byte counts are left out.
    QString description(QWidget& dialog) const
    {
        const QString folderPath = folder();
        return test::describeDialog(&dialog, [folderPath](QString text) {
            static const QRegularExpression bytes(QStringLiteral("\\d+ Bytes"));
            return text.replace(folderPath, QStringLiteral("<folder>")).replace(bytes, QStringLiteral("N Bytes"));
        });
    }

    // Takes the picture NAME.png and the description NAME.txt; on a test run,
    // compares the description with the committed one.
    void save(QWidget& widget, const char* name) const
    {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QPixmap shot = widget.grab();
        QVERIFY(!shot.isNull() && shot.width() > 200 && shot.height() > 100);
        QVERIFY(shot.save(picture(name) + ".png"));
        const QString described = description(widget);
        QFile text(picture(name) + ".txt");
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(described.toUtf8());
        text.close();
        if (renewing())
            return;
        QFile committed(QStringLiteral(BRUSHLIGHT_SOURCE_DIR "/docs/screenshots/") + name + ".txt");
        QVERIFY2(committed.open(QIODevice::ReadOnly),
                 qPrintable(committed.fileName() + " is missing: `make screenshots` makes it"));
        const QStringList expected = QString::fromUtf8(committed.readAll()).split(u'\n');
        const QStringList live = described.split(u'\n');
        for (qsizetype i = 0; i < std::max(expected.size(), live.size()); ++i) {
            const QString want = i < expected.size() ? expected[i] : QStringLiteral("(nothing)");
            const QString have = i < live.size() ? live[i] : QStringLiteral("(nothing)");
            QVERIFY2(want == have, qPrintable(QStringLiteral("docs/screenshots/%1.png no longer shows the dialog "
                                                             "(renew it with `make screenshots`); line %2:\n"
                                                             "  committed: %3\n  dialog:    %4")
                                                  .arg(QLatin1String(name))
                                                  .arg(i + 1)
                                                  .arg(want, have)));
        }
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

    void mainDialogMapInformationAndResultOfTheSample()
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
        save(dialog, "main-dialog");
        if (QTest::currentTestFailed())
            return;

        // The map information with the marks of the sample's entities.
        {
            MemoryFile file(test::kSampleMapMember, test::buildSampleMap());
            const MapModel map(file, kBspMaskGeometry);
            MapInfoDialog info(map, ui);
            for (const char* layer : {"&Viewpoints", "&Light sources", "&Monsters", "&Items"})
                for (QCheckBox* box : info.findChildren<QCheckBox*>())
                    if (box->text() == QLatin1String(layer))
                        box->setChecked(true);
            save(info, "map-info-dialog");
            if (QTest::currentTestFailed())
                return;
        }

        dialog.go();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        ProgressDialog progress(job, ui, standardStages());
        QCOMPARE(progress.exec(), int(QDialog::Accepted));

        ResultDialog result(job);
        result.showLog();
        result.resize(640, 420);
        save(result, "result-dialog");
    }

private:
    QLockFile lock_{QDir::temp().filePath("brushlight-screenshots.lock")};
};

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"

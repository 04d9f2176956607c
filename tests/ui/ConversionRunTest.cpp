// A whole run of the desktop program after "Go": the progress dialog runs the
// pipeline on the worker and closes by itself, the result dialog shows the
// log; a cancel leaves no partial world and keeps an earlier one.

#include "ui/ProgressDialog.h"
#include "ui/ResultDialog.h"

#include "job/ConversionJob.h"
#include "input/PakArchive.h"
#include "convert/ConversionPreparation.h"
#include "support/ScriptedUserInterface.h"
#include "ui/MainDialog.h"
#include "ui/UiTestSupport.h"
#include "convert/StandardStages.h"
#include "convert/BrowserFiles.h"
#include "convert/WorldPage.h"

#include <httplib.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace brushlight;
using test::ScriptedUserInterface;

namespace {

// The sample archive prepared for a run into the fixture's folder, as "Go" leaves it.
struct PreparedRun {
    // Fills the job by hand in place of the dialog, then runs the real preparation. The outcome is
    // only stored in ok, so a test that needs a prepared map has to check it first.
    explicit PreparedRun(test::UiFixture& fixture)
    {
        job.inputFileName = fixture.samplePak();
        job.inputPack = std::make_unique<PakArchive>(job.inputFileName);
        job.outputFileName = fixture.dir.file("sample.wrl");
        job.doSounds = 1;
        job.doCompress = 0;
        job.loadedGamma = job.gamma;
        // The answer has to be in place before prepareConversion, which may ask its question
        // during the call.
        ui.answer(MessageAnswer::Yes);
        ok = prepareConversion(job, ui, test::kSampleMapMember);
    }
    ConversionJob job;
    ScriptedUserInterface ui;
    bool ok = false;
};

// The names directly in folder, subfolders included but not entered. A directory_iterator has no
// fixed order, so the names are sorted to make two listings comparable with ==.
std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A world stage that waits for the Cancel button before it writes, so that
// the writer starts on a cancelled run.
PipelineStages stagesWaitingForCancel()
{
    // Only the world stage is replaced; the other stages stay the standard ones, so the cancel
    // meets an otherwise real run.
    PipelineStages stages = standardStages();
    stages.writeWorld = [](ConversionJob& job) {
        job.setStage("Writing VRML file...", 10);
        // Waits 500 times 10 ms, about five seconds at most: if the cancel never arrives, the
        // stage goes on and the test fails instead of hanging.
        for (int i = 0; i < 500 && !job.cancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The real writer is called even though the run is cancelled, because its handling of a
        // cancel is what the test looks at.
        writeWorldWithEntities(job);
    };
    return stages;
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each one that needs files declares its
// fixture before the PreparedRun, so the job is destroyed first and the fixture outlives it.
class ConversionRunTest : public QObject {
    Q_OBJECT
private slots:
    // Follows one uncancelled run from the first caption to the copied log line. The number of
    // errors is not fixed in advance: the texts expected of the result dialog are worked out from
    // the job's log.
    void theSampleRunsThroughTheProgressDialogToTheResultDialog()
    {
        test::UiFixture fixture;
        PreparedRun run(fixture);
        QVERIFY(run.ok);

        ProgressDialog progress(run.job, run.ui, standardStages());
        QCOMPARE(progress.windowTitle(), QString("Importing ") + test::kSampleMapTitle);
        QCOMPARE(progress.findChild<QLabel*>("stage")->text(), QString("Initializing..."));
        QVERIFY(!run.job.workerRunning()); // the worker starts on the first tick
        // exec runs the event loop that delivers the ticks. It returns by itself once the run has
        // ended, with no button pressed here.
        QCOMPARE(progress.exec(), int(QDialog::Accepted));
        QVERIFY(run.job.succeeded);
        QVERIFY(run.ui.shown.empty());
        const std::string world = test::readFile(run.job.outputFileName);
        // rfind with position 0 can match only at the start, so this asks whether the file begins
        // with the header.
        QVERIFY(world.rfind("#VRML V2.0 utf8", 0) == 0);

        ResultDialog result(run.job);
        QCOMPARE(result.findChild<QLabel*>("summary")->text(),
                 QString(run.job.log.errorCount() ? "Converting map completed with few errors."
                                                  : "Converting map have completed successfully."));
        // The log starts unfolded only when there is an error to see; warnings alone leave it
        // folded.
        QCOMPARE(result.logShown(), run.job.log.errorCount() > 0);
        result.showLog();
        result.hideLog();
        result.showLog(); // folding twice adds nothing
        auto* list = result.findChild<QTreeWidget*>("log");
        const std::vector<LogEntry> entries = run.job.log.entries();
        // The tree must hold one row per log entry in the same order, since the loop below uses
        // one index for both.
        QCOMPARE(list->topLevelItemCount(), int(entries.size()));
        QVERIFY(!entries.empty());
        const QTreeWidgetItem* summary = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            const char type = entries[std::size_t(i)].type;
            QCOMPARE(item->text(0), QString(type == 'e' ? "Error:" : type == 'w' ? "Warning:" : "Info:"));
            // Remembers the row that reports the written file; it is looked up by its text because
            // its position depends on what else was logged.
            if (item->text(1).startsWith("VRML file '"))
                summary = item;
        }
        QVERIFY(summary);
        QVERIFY(summary->text(1).contains("' successfully wrote.\nFile size "));
        QCOMPARE(result.findChild<QLabel*>("counts")->text(),
                 QString("There are %1 error(s), %2 warning(s)")
                     .arg(run.job.log.errorCount())
                     .arg(run.job.log.warningCount()));
        // selectedText is compared below, so any earlier selection is cleared and the summary row
        // is the one that counts. The const_cast is needed because the loop kept a const pointer.
        list->clearSelection();
        summary->treeWidget()->setCurrentItem(const_cast<QTreeWidgetItem*>(summary));
        QCOMPARE(result.selectedText(), "Info:\t" + summary->text(1));
    }

    // With "Write a web page" on, the page is written after the run; "View in
    // browser" serves the folder on the loopback address and opens the page.
    void theWebPageIsWrittenAndViewInBrowserServesIt()
    {
        test::UiFixture fixture;
        PreparedRun run(fixture);
        QVERIFY(run.ok);
        ProgressDialog progress(run.job, run.ui, standardStages());
        QCOMPARE(progress.exec(), int(QDialog::Accepted));
        const std::string browserFiles = findBrowserFiles();
        // Checked only after the run, so the conversion itself is tested even where the browser
        // files are absent and the rest is skipped.
        if (browserFiles.empty())
            QSKIP("the X_ITE files were not assembled (no x_ite npm package)");
        writeWorldPageWithBrowser(run.job, browserFiles);
        // The log now covers both the run and the page, so an error in either fails here.
        QCOMPARE(run.job.log.errorCount(), 0);
        QVERIFY(test::pathExists(fixture.dir.file("sample.html")));
        QVERIFY(test::pathExists(fixture.dir.file("x_ite/x_ite.min.js")));

        ResultDialog result(run.job);
        QVERIFY(result.findChild<QPushButton*>("viewInBrowser"));
        QStringList opened;
        // The callback stands in for opening a browser: it records the address, which must be the
        // one returned.
        const QString url = result.viewInBrowser([&opened](const QString& address) { opened << address; });
        QCOMPARE(opened, QStringList{url});
        QVERIFY2(url.startsWith("http://127.0.0.1:") && url.endsWith("/sample.html"), qPrintable(url));
        const QUrl address(url);
        // The port is taken from the address the dialog gave. Get blocks this thread, so the
        // answer has to come from a server that does not need the test's event loop.
        httplib::Client client("127.0.0.1", address.port());
        const auto page = client.Get("/sample.html");
        // The result is empty when the connection fails, so it is checked before page is
        // dereferenced.
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        QVERIFY(page->body.find(std::string("<title>") + test::kSampleMapTitle + "</title>") != std::string::npos);
        // A second press opens the same server's page again.
        QCOMPARE(result.viewInBrowser([](const QString&) {}), url);
    }

    // A long entry wraps onto as many lines as it needs, at the dialog's size
    // and after the dialog is made narrower: nothing is cut. Its tooltip and
    // its copy hold it whole.
    void aLongLogEntryIsShownWhole()
    {
        // No conversion runs here: the log is filled directly and the dialog shows whatever the
        // job holds.
        ConversionJob job;
        job.outputFileName = "/tmp/world.wrl";
        QString words;
        for (int i = 1; i <= 40; ++i)
            words += QStringLiteral("%1 speakers, ").arg(i);
        // 240 letters without a space cannot be broken between words, so this entry also needs
        // breaks inside a word; the entry before it wraps at its spaces.
        const QString path = "Can't create file '/" + QString(240, u'x') + "/world.wrl'";
        job.log.beginEntry(kInfo).appendText("Short.");
        job.log.beginEntry(kInfo).appendText(words.toStdString());
        job.log.beginEntry(kError).appendText(path.toStdString());
        ResultDialog result(job);
        QVERIFY(result.logShown()); // the error unfolds it
        result.show();
        // Row and column sizes are measured below, which needs the window to be on screen and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(&result));
        auto* list = result.findChild<QTreeWidget*>("log");
        QCOMPARE(list->topLevelItemCount(), 3);

        // Compares each row's height with the height its text needs at the present column width. A
        // failing QVERIFY2 leaves only this lambda; the test is still marked as failed.
        const auto checkShownWhole = [list](const char* when) {
            // The space an item view keeps beside its text: the style's focus margin plus one
            // pixel, taken off on both sides below. With a style margin of 2 and a column of 400
            // pixels, 394 are left for the text.
            const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            const int lineHeight = list->fontMetrics().height();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                const QString text = item->text(1);
                const QRect row = list->visualItemRect(item);
                // The height of 100000 is just room enough for any wrapping; boundingRect returns
                // the part that the text really takes up.
                const QRect laidOut = list->fontMetrics().boundingRect(
                    QRect(0, 0, list->columnWidth(1) - 2 * margin, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                    text);
                QVERIFY2(row.height() >= laidOut.height(),
                         qPrintable(QStringLiteral("%1: entry %2 is %3 pixels high, its text %4")
                                        .arg(QLatin1String(when))
                                        .arg(i)
                                        .arg(row.height())
                                        .arg(laidOut.height())));
                // Entry 0 is the short one. The others must fill at least three lines, or the
                // height check would pass without any wrapping.
                if (i > 0)
                    QVERIFY2(laidOut.height() >= 3 * lineHeight, when); // it does need wrapping
            }
        };
        checkShownWhole("at the dialog's size");
        result.resize(result.width() * 3 / 4, result.height());
        // Lets the layout that follows the resize take place before the rows are measured again.
        QCoreApplication::processEvents();
        checkShownWhole("made narrower");

        // Row 1 holds the 40 phrases. Its tooltip and its copied text must be the original string,
        // without line breaks from the wrapping.
        QTreeWidgetItem* long_ = list->topLevelItem(1);
        QCOMPARE(long_->toolTip(1), words);
        list->clearSelection();
        list->setCurrentItem(long_);
        QCOMPARE(result.selectedText(), "Info:\t" + words);
    }

    // The pipeline is not run: the dialog gets the prepared job, and only the output name matters
    // for what is opened.
    void okOpensTheWorldOnlyWhenAsked()
    {
        test::UiFixture fixture;
        PreparedRun run(fixture);
        for (const bool launch : {false, true}) {
            QStringList opened;
            // showResultDialog blocks until its dialog closes, so the clicks are queued beforehand
            // and run inside the dialog's own event loop.
            QTimer::singleShot(0, [launch] {
                auto* dialog = qobject_cast<ResultDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->findChild<QCheckBox*>("launch")->setChecked(launch);
                dialog->findChild<QPushButton*>("ok")->click();
            });
            showResultDialog(run.job, [&opened](const QString& world) { opened << world; });
            QCOMPARE(opened, launch ? QStringList{QString::fromStdString(run.job.outputFileName)} : QStringList{});
        }
    }

    void aCancelLeavesNoPartialWorldAndKeepsTheEarlierOne()
    {
        test::UiFixture fixture;
        PreparedRun run(fixture);
        QVERIFY(run.ok);
        // Written after the preparation, and before the listing is taken, so that the earlier
        // world counts as one of the files that must remain.
        test::writeFile(run.job.outputFileName, "earlier world");
        const std::vector<std::string> before = folderEntries(fixture.dir.path());

        ProgressDialog progress(run.job, run.ui, stagesWaitingForCancel());
        int forced = 0;
        // Replaces the forced stop by a counter; a single cancel must not reach it.
        progress.forceStop = [&forced] { ++forced; };
        // Presses Cancel 450 ms from now, well within the five seconds for which the world stage
        // waits.
        QTimer::singleShot(450, &progress, &ProgressDialog::reject);
        QCOMPARE(progress.exec(), int(QDialog::Rejected));
        QCOMPARE(run.job.cancelCount.load(), 1);
        QCOMPARE(forced, 0);
        QVERIFY(!run.job.succeeded);
        QCOMPARE(test::readFile(run.job.outputFileName), std::string("earlier world"));
        // The same names as before: neither a partial world nor a temporary file is left in the
        // folder.
        QCOMPARE(folderEntries(fixture.dir.path()), before);
    }

    void theThirdCancelForcesTheStop()
    {
        test::UiFixture fixture;
        PreparedRun run(fixture);
        PipelineStages stages;
        // A stage that looks at the cancel only at its end, as a long write
        // between two checks does: the forced stop is stubbed, so the worker
        // ends by itself, cut short by the cancels it then sees.
        stages.writeWorld = [](ConversionJob& job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            (void)job.cancelled();
        };
        ProgressDialog progress(run.job, run.ui, stages);
        int forced = 0;
        progress.forceStop = [&forced] { ++forced; };
        // Called directly and not through exec, so that the worker is already running when the
        // presses below arrive.
        progress.tick(); // starts the worker
        // All three presses fall within the stage's 600 ms sleep. The counter has to read 0, 0 and
        // 1 after them.
        for (int press = 1; press <= 3; ++press) {
            progress.reject();
            QCOMPARE(forced, press == 3 ? 1 : 0);
        }
        // Waits for the worker to finish its sleep; the run then counts as rejected because it was
        // cancelled.
        QCOMPARE(progress.exec(), int(QDialog::Rejected));
        // After the worker has ended, Cancel changes nothing.
        const int presses = run.job.cancelCount;
        progress.reject();
        QCOMPARE(run.job.cancelCount.load(), presses);
    }

    void aCancelBeforeTheFirstTickRunsNoStage()
    {
        test::UiFixture fixture;
        PreparedRun run(fixture);
        PipelineStages stages;
        bool ran = false;
        stages.writeWorld = [&ran](ConversionJob&) { ran = true; };
        ProgressDialog progress(run.job, run.ui, stages);
        // No tick has happened yet, so there is no worker to stop. The cancel has to be remembered
        // for the exec that follows.
        progress.reject();
        QCOMPARE(progress.exec(), int(QDialog::Rejected));
        QVERIFY(!ran);
    }

    // A null title and an empty one both give the general caption, so a caller need not tell them
    // apart.
    void aMapWithoutTitleKeepsTheCaption()
    {
        QCOMPARE(progressCaption(nullptr), QString("Quake II Import"));
        QCOMPARE(progressCaption(""), QString("Quake II Import"));
        QCOMPARE(progressCaption("Outer Base"), QString("Importing Outer Base"));
    }
};

// Supplies main with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ConversionRunTest)
#include "ConversionRunTest.moc"

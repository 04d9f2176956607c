// The main dialog: the map list of an archive, the checks of the number
// fields, the enable rules, the refusals on "Go", and the settings it saves.

#include "ui/MainDialog.h"

#include "ui/MapInfoDialog.h"

#include "job/ConversionJob.h"
#include "job/OptionTable.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/PakBuilder.h"
#include "support/ScriptedUserInterface.h"
#include "ui/SettingsStore.h"
#include "ui/SpinField.h"
#include "ui/UiTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace brushlight;

using test::ScriptedUserInterface;

namespace {

// The bytes of a map with one room and the given entity text. The "message" key of the worldspawn
// entity is what the dialog lists as the title; without it the map appears as "<Untitled>".
std::string titledMap(const char* entities)
{
    test::BspBuilder bsp;
    bsp.entities(entities);
    bsp.room({0, 0, 0}, {256, 256, 128}, "e1u1/floor");
    return bsp.build();
}

// The entries in row order, so that one comparison covers texts, order and count.
QStringList listTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The texts of the messages shown so far, in order. Comparing the whole vector also catches a
// message too many.
std::vector<std::string> shownTexts(const ScriptedUserInterface& ui)
{
    std::vector<std::string> texts;
    for (const auto& shown : ui.shown)
        texts.push_back(shown.text);
    return texts;
}

} // namespace

// Drives the dialog through its child widgets, found by object name, and through a scripted
// interface that records the messages. Settings come from the fixture, and each test makes its own
// fixture, job and dialog.
class MainDialogTest : public QObject {
    Q_OBJECT

    // A dialog on the sample archive, opened; the archive is also the primary PACK file.
    struct Opened {
        // The dialog is built before the job has its file names and reads them only in openInput,
        // so they must be set in between. The result is stored, not checked, because some tests
        // expect a refusal.
        explicit Opened(test::UiFixture& fixture, const std::string& input)
            : settings(fixture.settings()), dialog(job, ui, *settings)
        {
            job.inputFileName = input;
            job.primaryPackName = fixture.samplePak();
            job.outputFileName = fixture.dir.file("old.wrl");
            opened = dialog.openInput();
        }
        // Gives null when no child has both this name and this type, so T must be the widget's
        // class or a base of it, such as QWidget.
        template <class T>
        T* field(const char* name) { return dialog.findChild<T*>(QString::fromLatin1(name)); }

        // The order of these members matters: the dialog is built from job, ui and settings, so it
        // comes after them and is destroyed before them.
        ConversionJob job;
        ScriptedUserInterface ui;
        std::unique_ptr<QSettings> settings;
        MainDialog dialog;
        bool opened = false;
    };

private slots:
    // Checks three things in turn: the order of the list, the map selected at the start, and how
    // the output name follows the selection until the user changes it.
    void listsTheArchiveMapsByTitleAndFollowsTheSelectionInTheOutputName()
    {
        test::UiFixture fixture;
        const std::string pak = fixture.dir.file("MAPS.PAK");
        test::writeFile(pak, test::buildPak({
                                 {"maps/base1.bsp", titledMap(R"({"classname" "worldspawn" "message" "Outer Base"})")},
                                 {"maps/base2.bsp", titledMap(R"({"classname" "worldspawn"})")},
                                 {"maps/jail.bsp", titledMap(R"({"classname" "worldspawn" "message" "Jail"})")},
                             }));
        ConversionJob job;
        // The map used last is selected again: of the three members this one, titled "Jail",
        // becomes the current item.
        job.mruBsp = "maps/jail.bsp";
        // Only the folder of this name is kept. Selecting maps/jail.bsp turns out/old.wrl into
        // out/jail.wrl.
        job.outputFileName = fixture.dir.file("out/old.wrl");
        ScriptedUserInterface ui;
        auto settings = fixture.settings();
        MainDialog dialog(job, ui, *settings);
        job.inputFileName = pak;
        QVERIFY(dialog.openInput());

        auto* list = dialog.findChild<QListWidget*>("mapList");
        auto* output = dialog.findChild<QLineEdit*>("output");
        // The list is in order of title, not of archive position: base2, which has no title, comes
        // first and base1, "Outer Base", last.
        QCOMPARE(listTexts(list), (QStringList{"<Untitled>", "Jail", "Outer Base"}));
        QCOMPARE(list->currentItem()->text(), QString("Jail"));
        QCOMPARE(output->text(), QString::fromStdString(fixture.dir.file("out/jail.wrl")));
        QCOMPARE(dialog.windowTitle(), QString::fromStdString("Brushlight - " + pak));

        // Row 2 is "Outer Base", stored as maps/base1.bsp: the output name is built from the
        // member name, not from the title.
        list->setCurrentRow(2);
        QCOMPARE(output->text(), QString::fromStdString(fixture.dir.file("out/base1.wrl")));
        // A name the user typed stays.
        output->setText(QString::fromStdString(fixture.dir.file("out/mine.wrl")));
        // The selection moves to another map, yet the output name no longer follows, because it is
        // not the one the dialog had put there.
        list->setCurrentRow(0);
        QCOMPARE(output->text(), QString::fromStdString(fixture.dir.file("out/mine.wrl")));
    }

    // Each row is a file name, its content and the message expected. %1 stands for the full path,
    // known only once the fixture exists; empty content means that the file is not created.
    void refusesInputsItCannotOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing map") << "gone.bsp" << QByteArray() << "Can't open file '%1'\nNo such file or directory";
        QTest::newRow("archive without maps")
            << "nomaps.pak" << QByteArray::fromStdString(test::buildPak({{"pics/colormap.pcx", "x"}}))
            << "There is no maps present";
        // Four bytes are the start of an archive and nothing more, so the rest of the header is
        // missing.
        QTest::newRow("broken archive") << "broken.pak" << QByteArray("PACK") << "Invalid pack file '%1'";
    }

    void refusesInputsItCannotOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        test::UiFixture fixture;
        const std::string path = fixture.dir.file(name.toStdString());
        if (!bytes.isEmpty())
            test::writeFile(path, bytes.toStdString());
        Opened opened(fixture, path);
        QVERIFY(!opened.opened);
        // Exactly one message is expected. The path is filled in only where the text has a %1,
        // since arg warns about a string without one.
        QCOMPARE(shownTexts(opened.ui),
                 std::vector<std::string>{
                     (message.contains("%1") ? message.arg(QString::fromStdString(path)) : message).toStdString()});
    }

    // Fields are checked in the order clusters, scale, gamma, and clusters only while visibility
    // is on. The last column names the field that must get the focus, which shows where the check
    // stopped.
    void checksTheNumberFieldsInOrder_data()
    {
        QTest::addColumn<bool>("visibility");
        QTest::addColumn<QString>("clusters");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("gamma");
        QTest::addColumn<QString>("invalid"); // the focused field, empty when all are valid
        QTest::newRow("defaults") << true << "32" << "0.05" << "3" << "";
        QTest::newRow("scale 0") << false << "32" << "0" << "3" << "scale";
        // 0.0000005 is 5e-7, above zero but still under the smallest scale that is accepted.
        QTest::newRow("scale below 1e-6") << false << "32" << "0.0000005" << "3" << "scale";
        QTest::newRow("scale abc") << false << "32" << "abc" << "3" << "scale";
        QTest::newRow("scale empty") << false << "32" << "" << "3" << "scale";
        // Zero is a valid gamma though not a valid scale; the next row shows that a negative gamma
        // is refused.
        QTest::newRow("gamma 0") << false << "32" << "0.05" << "0" << "";
        QTest::newRow("gamma -1") << false << "32" << "0.05" << "-1" << "gamma";
        QTest::newRow("gamma abc") << false << "32" << "0.05" << "abc" << "gamma";
        // With visibility on, 0 clusters is refused; the row below has the same value with
        // visibility off, and it passes.
        QTest::newRow("clusters 0 with visibility") << true << "0" << "0.05" << "3" << "clusters";
        QTest::newRow("clusters 0 without visibility") << false << "0" << "0.05" << "3" << "";
        // All three fields are wrong here and the first one is named. In the row below visibility
        // is off, so the bad clusters value is passed over and scale comes first.
        QTest::newRow("first invalid field wins") << true << "x" << "0" << "-1" << "clusters";
        QTest::newRow("scale before gamma") << false << "x" << "0" << "-1" << "scale";
    }

    void checksTheNumberFieldsInOrder()
    {
        QFETCH(bool, visibility);
        QFETCH(QString, clusters);
        QFETCH(QString, scale);
        QFETCH(QString, gamma);
        QFETCH(QString, invalid);
        test::UiFixture fixture;
        Opened opened(fixture, fixture.samplePak());
        QVERIFY(opened.opened);
        // Set explicitly in each row, as this option decides whether the clusters field is looked
        // at.
        opened.field<QCheckBox>("doVisibility")->setChecked(visibility);
        opened.field<SpinField>("clusters")->setText(clusters);
        opened.field<QLineEdit>("scale")->setText(scale);
        opened.field<SpinField>("gamma")->setText(gamma);

        const bool valid = opened.dialog.readMainDialog();
        QCOMPARE(valid, invalid.isEmpty());
        if (valid) {
            QVERIFY(opened.ui.shown.empty());
            return;
        }
        // Only one message even when several fields are wrong: the check stops at the first.
        QCOMPARE(opened.ui.shown.size(), std::size_t(1));
        // Only the first line is compared; what follows it is left open.
        QVERIFY(opened.ui.shown[0].text.rfind("Please enter a positive number\n", 0) == 0);
        QWidget* field = opened.dialog.findChild<QWidget*>(invalid);
        QWidget* focus = opened.dialog.focusWidget();
        // The focus may lie on a part inside the field, such as a spin field's editor, so a
        // descendant counts as well.
        QVERIFY(focus == field || field->isAncestorOf(focus));
    }

    // A step that would leave the range stops at its end: 127 + 5 would be 132 and becomes 128. A
    // text that is no number steps down to the lower end, 1.
    void theSpinsStepWholeNumbersWithinTheirRange()
    {
        SpinField clusters(1, 128);
        clusters.setText("127");
        clusters.stepBy(5);
        QCOMPARE(clusters.text(), QString("128"));
        clusters.setText("abc");
        clusters.stepBy(-1);
        QCOMPARE(clusters.text(), QString("1"));
    }

    void enablesTheGroupsThatTheirOptionsNeed()
    {
        test::UiFixture fixture;
        Opened opened(fixture, fixture.samplePak());
        // One helper sets an option by name and the other reads whether a widget is enabled. The
        // latter asks for a plain QWidget because the names belong to different classes.
        auto check = [&](const char* name, bool on) { opened.field<QCheckBox>(name)->setChecked(on); };
        auto enabled = [&](const char* name) { return opened.field<QWidget>(name)->isEnabled(); };
        // All five options are switched off first, so the result does not depend on their
        // defaults.
        check("doTextures", false);
        check("doBackground", false);
        check("doSounds", false);
        check("doVisibility", false);
        check("doAnimation", false);
        QVERIFY(!enabled("gamma") && !enabled("primaryPack") && !enabled("soundsMenu") && !enabled("clusters")
                && !enabled("animMenu"));
        // Background alone needs the primary archive but not gamma, which shows that the two
        // fields do not share one rule.
        check("doBackground", true);
        QVERIFY(enabled("primaryPack") && !enabled("gamma"));
        check("doTextures", true);
        check("doSounds", true);
        check("doVisibility", true);
        check("doAnimation", true);
        QVERIFY(enabled("gamma") && enabled("soundsMenu") && enabled("clusters") && enabled("animMenu"));
    }

    // The refusal has to come before anything is written: the test checks the message, the
    // settings and the archive itself.
    void goRefusesAnOutputOverTheInput()
    {
        test::UiFixture fixture;
        Opened opened(fixture, fixture.samplePak());
        opened.field<QLineEdit>("output")->setText(QString::fromStdString(fixture.samplePak()));
        opened.dialog.go();
        // Rejected is also the result a dialog has before it is closed, so this says that "Go" did
        // not accept it.
        QCOMPARE(opened.dialog.result(), int(QDialog::Rejected));
        QCOMPARE(shownTexts(opened.ui),
                 std::vector<std::string>{"The output file '" + fixture.samplePak() + "' is the input file."});
        QVERIFY(opened.settings->allKeys().isEmpty());
        // The archive still holds exactly the bytes it was built with, so it was neither truncated
        // nor overwritten.
        QCOMPARE(test::readFile(fixture.samplePak()), test::buildSampleArchive());
    }

    // Presses "Go" twice on the same dialog, refused first and accepted second, then loads the
    // saved settings into a fresh job.
    void savesTheSettingsOnlyWhenGoGetsPastTheOverwriteQuestion()
    {
        test::UiFixture fixture;
        Opened opened(fixture, fixture.samplePak());
        // This is the name the dialog proposes: the folder of old.wrl with the name of the
        // selected map. An existing file there brings up the overwrite question.
        test::writeFile(fixture.dir.file("sample.wrl"), "earlier world");
        opened.field<QLineEdit>("scale")->setText("0.125");
        opened.field<SpinField>("gamma")->setText("2.5");
        opened.field<QCheckBox>("doSounds")->setChecked(true);

        // "No" to the overwrite question: nothing saved, the dialog stays.
        opened.dialog.go();
        QCOMPARE(opened.ui.shown.size(), std::size_t(1));
        QCOMPARE(opened.ui.shown[0].text,
                 "File " + fixture.dir.file("sample.wrl") + " already exist. Do you want to overwrite it?");
        QVERIFY(opened.settings->allKeys().isEmpty());
        // The refusal must also leave the job without an opened primary archive, so that the
        // second "Go" starts from the same state.
        QVERIFY(!opened.job.primaryPack);

        // The answer is given before the second press, since the question is asked and answered
        // within go().
        opened.ui.answer(brushlight::MessageAnswer::Yes);
        opened.dialog.go();
        QCOMPARE(opened.dialog.result(), int(QDialog::Accepted));
        QVERIFY(opened.job.map);
        QSettings& store = *opened.settings;
        // The numbers are compared as strings, so the store has to hold "0.125" and not a longer
        // form of the float.
        QCOMPARE(store.value("Scale").toString(), QString("0.125"));
        QCOMPARE(store.value("Gamma").toString(), QString("2.5"));
        QCOMPARE(store.value("Clusters").toString(), QString("32"));
        QCOMPARE(store.value("MRUBsp").toString(), QString("maps/sample.bsp"));
        QCOMPARE(store.value("InputFileName").toString(), QString::fromStdString(fixture.samplePak()));
        QCOMPARE(store.value("OutputFileName").toString(), QString::fromStdString(fixture.dir.file("sample.wrl")));
        QCOMPARE(store.value("doSounds").toInt(), 1);
        // Goes through the table that names each option and points to its flag in the job, so an
        // option added there is checked here without a change.
        for (const OptionRow& row : optionTable())
            QCOMPARE(store.value(row.name).toInt(), int(opened.job.*(row.flag)));

        // Read back at the next start.
        ConversionJob next;
        loadSettings(next, store);
        // 0.125 and 2.5 are exact in binary, so the float read back can be compared with ==.
        QCOMPARE(next.scale, 0.125f);
        QCOMPARE(next.gamma, 2.5f);
        QCOMPARE(next.doSounds, std::uint8_t(1));
        QCOMPARE(next.mruBsp, std::string("maps/sample.bsp"));
        QCOMPARE(next.outputFileName, fixture.dir.file("sample.wrl"));
    }

    // Each pair of letters is one menu entry: C or c for checked or not, E or d for enabled or
    // disabled. "Cd" is thus a checked entry that is grayed.
    void theSoundsMenuGraysWhatTheOptionsLeaveOut_data()
    {
        QTest::addColumn<bool>("animation");
        QTest::addColumn<bool>("submodels");
        // checked/enabled of static, animated, submodel sounds and stereo
        QTest::addColumn<QString>("expected");
        // Without animation the static entry shows as checked although the job has it off, and the
        // three entries that depend on animation are grayed. Stereo stays available.
        QTest::newRow("no animation") << false << true << "Cd cd cd CE";
        // Animation alone frees the first two entries; submodel sounds stay grayed until submodels
        // are on as well, as the last row shows.
        QTest::newRow("animation without submodels") << true << false << "cE CE cd CE";
        QTest::newRow("animation and submodels") << true << true << "cE CE CE CE";
    }

    void theSoundsMenuGraysWhatTheOptionsLeaveOut()
    {
        QFETCH(bool, animation);
        QFETCH(bool, submodels);
        QFETCH(QString, expected);
        test::UiFixture fixture;
        Opened opened(fixture, fixture.samplePak());
        opened.job.doStaticSnds = 0; // the defaults: static off, the others on
        opened.field<QCheckBox>("doSounds")->setChecked(true);
        opened.field<QCheckBox>("doAnimation")->setChecked(animation);
        opened.field<QCheckBox>("doSubmodels")->setChecked(submodels);
        QString shown;
        // The click below does not return while the menu is open, so the menu is read, used and
        // closed by a timer that fires within its event loop.
        QTimer::singleShot(0, [&shown] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The order of these names gives the order of the pairs in the expected string.
            for (const char* name : {"doStaticSnds", "doAnimSnds", "doModelSnds", "doStereoSnd"}) {
                const QAction* action = menu->findChild<QAction*>(name);
                QVERIFY(action);
                shown += QString(action->isChecked() ? "C" : "c") + (action->isEnabled() ? "E" : "d") + " ";
            }
            // Stereo is enabled and checked in every row, so triggering it must clear the flag in
            // the job.
            menu->findChild<QAction*>("doStereoSnd")->trigger();
            // Ends the menu's event loop, so that the click returns.
            menu->close();
        });
        opened.field<QToolButton>("soundsMenu")->click();
        QCOMPARE(shown.trimmed(), expected);
        QCOMPARE(opened.job.doStereoSnd, std::uint8_t(0)); // turned over
    }

    void mapInfoLoadsTheSelectedMapOnlyForItsDialog()
    {
        test::UiFixture fixture;
        Opened opened(fixture, fixture.samplePak());
        QStringList titles;
        // A repeating timer and not a single shot: each tick that finds no map info dialog does
        // nothing, so it does not matter how long the dialog takes to appear.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&titles] {
            auto* info = qobject_cast<MapInfoDialog*>(QApplication::activeModalWidget());
            if (!info)
                return;
            const auto* table = info->findChild<QTableWidget*>("statistics");
            // Column 1 holds the values; the first two rows are the map's title and its member
            // name.
            titles << table->item(0, 1)->text() + " " + table->item(1, 1)->text();
            info->reject();
        });
        poll.start(20);
        // Pressed twice to show that the first dialog leaves nothing behind that keeps the second
        // from loading the map again. Each click returns only after the timer has closed the
        // dialog.
        for (int press = 0; press < 2; ++press)
            opened.field<QPushButton>("mapInfo")->click();
        QCOMPARE(titles, QStringList(2, QString(test::kSampleMapTitle) + " " + test::kSampleMapMember));
        QVERIFY(!opened.job.map); // the job's map is loaded on "Go" only
    }

    // A single map has no list to choose from: its title is shown, the list is disabled, and the
    // selected member is empty because there is no archive to look into.
    void aMapFileIsTheOnlyEntryOfADisabledList()
    {
        test::UiFixture fixture;
        const std::string bsp = fixture.dir.file("room.bsp");
        test::writeFile(bsp, titledMap(R"({"classname" "worldspawn" "message" "Room"})"));
        Opened opened(fixture, bsp);
        QVERIFY(opened.opened);
        auto* list = opened.field<QListWidget>("mapList");
        QCOMPARE(listTexts(list), QStringList{"Room"});
        QVERIFY(!list->isEnabled());
        QCOMPARE(opened.dialog.selectedMember(), std::string());
        // The output name comes from the map's file name, put into the folder of the earlier
        // output.
        QCOMPARE(opened.field<QLineEdit>("output")->text(), QString::fromStdString(fixture.dir.file("room.wrl")));
    }

    // Runs the program's own entry to the dialog, with the archive as a command line argument, and
    // cancels it from a timer.
    void theProgramStartsWithTheSampleSelectedAndCancelSavesNothing()
    {
        test::UiFixture fixture;
        auto settings = fixture.settings();
        ConversionJob job;
        ScriptedUserInterface ui;
        QString selected;
        // Once the dialog runs (the loading before it also handles events).
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&selected, &poll] {
            auto* dialog = qobject_cast<MainDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the click, so that no further tick meets the dialog while it closes.
            poll.stop();
            selected = dialog->findChild<QListWidget*>("mapList")->currentItem()->text();
            dialog->findChild<QPushButton*>("cancel")->click();
        });
        poll.start(20);
        const QStringList arguments{"brushlight", QString::fromStdString(fixture.samplePak())};
        // The call blocks until the timer presses Cancel, and gives false for a dialog that was
        // cancelled.
        QVERIFY(!showMainDialog(job, ui, *settings, arguments));
        QCOMPARE(selected, QString(test::kSampleMapTitle));
        QVERIFY(settings->allKeys().isEmpty());
    }

    // Arguments that start with a dash are passed over, and of the others the last one wins: a.pak
    // and b.bsp give b.bsp, as an absolute path. With options alone the result is empty.
    void startsWithTheFileOfItsArguments()
    {
        test::UiFixture fixture;
        QCOMPARE(inputFromArguments({"brushlight", "-style", QString::fromStdString(fixture.samplePak())}),
                 QString::fromStdString(fixture.samplePak()));
        QCOMPARE(inputFromArguments({"brushlight", "-x"}), QString());
        QCOMPARE(inputFromArguments({"brushlight", "a.pak", "b.bsp"}), QDir::current().absoluteFilePath("b.bsp"));

        // The second half opens an archive and checks that the title in the list and the member
        // behind it belong to the same map.
        Opened opened(fixture, fixture.samplePak());
        QVERIFY(opened.opened);
        QCOMPARE(opened.field<QListWidget>("mapList")->currentItem()->text(), QString(test::kSampleMapTitle));
        QCOMPARE(opened.dialog.selectedMember(), std::string(test::kSampleMapMember));
    }
};

// Supplies main with the application object that the widgets need; the .moc file below is included
// for the Q_OBJECT class defined in this source file.
QTEST_MAIN(MainDialogTest)
#include "MainDialogTest.moc"

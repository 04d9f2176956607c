// Every dialog of the desktop program gives each of its shown controls its
// own Alt key: two controls with one letter would leave Alt+letter only
// moving the focus between them.

#include "ui/MainDialog.h"
#include "ui/MapInfoDialog.h"
#include "ui/ProgressDialog.h"
#include "ui/ResultDialog.h"

#include "convert/StandardStages.h"
#include "input/MemoryFile.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/ScriptedUserInterface.h"
#include "ui/DialogControls.h"
#include "ui/UiTestSupport.h"

#include <QCheckBox>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace brushlight;

namespace {

// The mnemonic texts of the dialog's shown controls, once it is on screen.
QStringList shownMnemonics(QWidget& dialog)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        qWarning("the dialog was not exposed");
    return test::mnemonicTexts(&dialog);
}

// Fails, naming them, when controls share a letter.
#define VERIFY_OWN_MNEMONICS(texts)                                                                                  \
    QVERIFY2(test::sharedMnemonics(texts).isEmpty(), qPrintable(test::sharedMnemonics(texts).join("; ")))

// The texts of the popup menu that the button opens, as the user sees it.
QStringList menuTexts(QToolButton* button)
{
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible())
                texts << action->text();
        menu->close();
    });
    button->click();
    return texts;
}

} // namespace

class MnemonicTest : public QObject {
    Q_OBJECT
private slots:
    void theMainDialogAndItsMenus()
    {
        test::UiFixture fixture;
        auto settings = fixture.settings();
        ConversionJob job;
        test::ScriptedUserInterface ui;
        job.inputFileName = fixture.samplePak();
        job.doSounds = job.doAnimation = 1; // both menu buttons enabled
        MainDialog dialog(job, ui, *settings);
        QVERIFY(dialog.openInput());
        const QStringList texts = shownMnemonics(dialog);
        VERIFY_OWN_MNEMONICS(texts);
        // The check boxes, the labels of the fields and "Map Info...".
        QVERIFY2(texts.size() >= 16, qPrintable(texts.join(", ")));
        for (const char* name : {"soundsMenu", "animMenu"}) {
            const QStringList menu = menuTexts(dialog.findChild<QToolButton*>(name));
            QVERIFY2(menu.size() >= 3, name);
            VERIFY_OWN_MNEMONICS(menu);
        }
    }

    void theMapInformation()
    {
        test::ScriptedUserInterface ui;
        MemoryFile file(test::kSampleMapMember, test::buildSampleMap());
        MapModel map(file, kBspMaskGeometry);
        MapInfoDialog dialog(map, ui);
        QVERIFY(dialog.filled());
        const QStringList texts = shownMnemonics(dialog);
        VERIFY_OWN_MNEMONICS(texts);
        QVERIFY(texts.size() >= 6); // the layers of the plan
    }

    void theResultWithTheLogFoldedAndUnfolded()
    {
        ConversionJob job;
        job.outputFileName = "/tmp/world.wrl";
        ResultDialog dialog(job);
        QVERIFY(!dialog.logShown());
        const QStringList folded = shownMnemonics(dialog);
        VERIFY_OWN_MNEMONICS(folded);
        QVERIFY(folded.contains("&View Log >>") && !folded.contains("&Hide Log <<"));
        dialog.showLog();
        const QStringList unfolded = shownMnemonics(dialog);
        VERIFY_OWN_MNEMONICS(unfolded);
        QVERIFY(unfolded.contains("&Hide Log <<") && !unfolded.contains("&View Log >>"));
    }

    void theProgress()
    {
        ConversionJob job;
        test::ScriptedUserInterface ui;
        ProgressDialog dialog(job, ui, PipelineStages{});
        VERIFY_OWN_MNEMONICS(shownMnemonics(dialog));
        QStringList shown;
        for (const QWidget* control : test::visibleControls(&dialog))
            shown << test::shownText(control);
        QVERIFY2(shown.contains("Cancel"), qPrintable(shown.join(", ")));
    }

    // The check itself: "&&" is an ampersand, letters compare without case.
    void mnemonicsAreReadAsQtReadsThem()
    {
        QCOMPARE(test::mnemonicOf("Map &Info..."), QChar(u'i'));
        QCOMPARE(test::mnemonicOf("Tom && Jerry"), QChar());
        QCOMPARE(test::mnemonicOf("A && &B"), QChar(u'b'));
        QCOMPARE(test::sharedMnemonics({"Write a &web page", "Always over&write resources", "&Go"}),
                 QStringList{"w: Write a &web page, Always over&write resources"});
        QCOMPARE(test::sharedMnemonics({"&Submodels", "S&ecrets"}), QStringList());
    }
};

QTEST_MAIN(MnemonicTest)
#include "MnemonicTest.moc"

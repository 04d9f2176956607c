// The settings store: a first run keeps the defaults, odd stored values are
// ignored as the loader's rules say.

#include "ui/SettingsStore.h"

#include "job/ConversionJob.h"
#include "job/OptionTable.h"
#include "support/TempFiles.h"

#include <QtTest>

using namespace brushlight;

// The slots share one settings.ini in a folder that lives as long as the test object, so values
// saved by one slot can reach the next. A slot that needs an empty store therefore calls clear()
// first.
class SettingsStoreTest : public QObject {
    Q_OBJECT

    QString storePath() const { return QString::fromStdString(dir.file("settings.ini")); }

private slots:
    // Qt Test runs slots in the order they are declared. This one does not clear the store and has
    // to stay first, while settings.ini does not exist yet.
    void aFirstRunKeepsTheDefaults()
    {
        QSettings store(storePath(), QSettings::IniFormat);
        ConversionJob job;
        loadSettings(job, store);
        QCOMPARE(job.clusters, 32);
        QCOMPARE(job.scale, 0.05f);
        QCOMPARE(job.gamma, 3.0f);
        QVERIFY(job.inputFileName.empty() && job.outputFileName.empty() && job.mruBsp.empty());
        for (const OptionRow& row : optionTable())
            QCOMPARE(job.*(row.flag), row.defaultValue);
    }

    void theWebPageChoiceIsKept()
    {
        QSettings store(storePath(), QSettings::IniFormat);
        store.clear();
        ConversionJob job;
        loadSettings(job, store);
        QCOMPARE(job.doWebPage, std::uint8_t(0));
        job.doWebPage = 1;
        saveSettings(job, store);
        // A second job starts from its own defaults, so the 1 it ends up with can come from
        // nowhere but the store.
        ConversionJob next;
        loadSettings(next, store);
        QCOMPARE(next.doWebPage, std::uint8_t(1));
    }

    void oddStoredValuesKeepOrTakeTheirFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("clusters");
        QTest::addColumn<float>("scale");
        QTest::addColumn<float>("gamma");
        // A count of zero, below zero or without digits leaves the default 32, while "12abc" gives
        // its leading number, 12. Scale differs: "0" is a valid value there and replaces 0.05, and
        // text without a number is ignored.
        QTest::newRow("clusters 0") << "Clusters" << QVariant("0") << 32 << 0.05f << 3.0f;
        QTest::newRow("clusters -5") << "Clusters" << QVariant("-5") << 32 << 0.05f << 3.0f;
        QTest::newRow("clusters empty") << "Clusters" << QVariant("") << 32 << 0.05f << 3.0f;
        QTest::newRow("clusters 12abc") << "Clusters" << QVariant("12abc") << 12 << 0.05f << 3.0f;
        QTest::newRow("scale abc") << "Scale" << QVariant("abc") << 32 << 0.05f << 3.0f;
        QTest::newRow("scale 0") << "Scale" << QVariant("0") << 32 << 0.0f << 3.0f;
        QTest::newRow("gamma 2.5") << "Gamma" << QVariant("2.5") << 32 << 0.05f << 2.5f;
    }

    void oddStoredValuesKeepOrTakeTheirFields()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(int, clusters);
        QFETCH(float, scale);
        QFETCH(float, gamma);
        QSettings store(storePath(), QSettings::IniFormat);
        store.clear();
        // One key is stored per row, so the other two fields must still hold their defaults.
        store.setValue(name, stored);
        ConversionJob job;
        loadSettings(job, store);
        QCOMPARE(job.clusters, clusters);
        QCOMPARE(job.scale, scale);
        QCOMPARE(job.gamma, gamma);
    }

    void aMissingFlagKeepsItsDefaultAndTooLongNamesAreIgnored()
    {
        QSettings store(storePath(), QSettings::IniFormat);
        store.clear();
        // A stored 7 must read back as 1, not as 7. doCompress is never stored and shows the
        // default, and a name of 64 characters is dropped whole, not cut short.
        store.setValue("doSounds", 7);
        store.setValue("doTextures", 0);
        store.setValue("MRUBsp", QString(64, u'm'));
        store.setValue("PrimaryPack", "/games/pak0.pak");
        ConversionJob job;
        loadSettings(job, store);
        QCOMPARE(job.doSounds, std::uint8_t(1));
        QCOMPARE(job.doTextures, std::uint8_t(0));
        QCOMPARE(job.doCompress, std::uint8_t(1));
        QVERIFY(job.mruBsp.empty());
        QCOMPARE(job.primaryPackName, std::string("/games/pak0.pak"));
    }

private:
    test::TempDir dir;
};

QTEST_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"

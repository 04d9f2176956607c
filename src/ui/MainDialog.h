#pragma once
// The main dialog: chooses the input (a PACK archive or a .bsp map), lists an
// archive's maps by title, shows and edits every setting of the job, the
// primary PACK file and the output file, opens the map information, and on
// "Go" reads and checks its fields and hands over to the conversion
// preparation. It ends with Accepted ("Go" and a successful preparation) or
// Rejected ("Cancel", nothing saved).

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;
class QToolButton;

namespace brushlight {

class ConversionJob;
class SpinField;
class UserInterface;

class MainDialog final : public QDialog {
    Q_OBJECT
public:
    MainDialog(ConversionJob& job, UserInterface& ui, QSettings& settings, QWidget* parent = nullptr);

    // Opens job.inputFileName (an archive when its name ends in ".pak", else a
    // map), fills the map list and puts the job into the controls. A failure
    // is shown in an error box and gives false: the program then quits.
    bool openInput();

    // Copies the controls into the job and checks the numbers; reports the
    // first invalid field ("Please enter a positive number"), focuses it and
    // returns false.
    bool readMainDialog();

    // "Go": read, refuse an output over a source file, prepare; accepts the
    // dialog when the preparation succeeds.
    void go();

    // The member name of the selected map (empty for a .bsp input).
    std::string selectedMember() const;

private:
    QWidget* buildHeader();
    void putJobIntoControls();
    void applyEnableRules();
    void updateOutputName();
    void chooseFile(QLineEdit* field, bool save);
    void showSoundsMenu();
    void showAnimMenu();
    void showMapInfo();

    ConversionJob& job_;
    UserInterface& ui_;
    QSettings& settings_;

    QListWidget* mapList_ = nullptr;
    QHash<int, QCheckBox*> checkBoxes_; // by control id
    QCheckBox* webPage_;                 // doWebPage, below the option table's boxes
    QToolButton* soundsButton_ = nullptr;
    QToolButton* animButton_ = nullptr;
    SpinField* clusters_ = nullptr;
    QLineEdit* scale_ = nullptr;
    SpinField* gamma_ = nullptr;
    QWidget* gammaLabel_ = nullptr;
    QWidget* primaryLabel_ = nullptr;
    QLineEdit* primaryPack_ = nullptr;
    QToolButton* primaryBrowse_ = nullptr;
    QLineEdit* output_ = nullptr;
};

// The input named by the arguments after the program name: the last one that
// does not begin with "-" or "/", as an absolute path; empty when none.
QString inputFromArguments(const QStringList& arguments);

// The whole main dialog of a program run: loads the settings, chooses the
// input (from the arguments or an open-file dialog), opens it and runs the
// dialog. True when it ended with "Go".
bool showMainDialog(ConversionJob& job, UserInterface& ui, QSettings& settings, const QStringList& arguments);

} // namespace brushlight

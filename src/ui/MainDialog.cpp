/*
 * Gathers the input, the map and the options of one conversion and leaves them in the
 * ConversionJob that the caller owns. showMainDialog loads the stored settings, settles the input
 * file, has openInput load it and fill the controls, and then runs the dialog. The popup menus
 * change the job at once, while the other controls are read back when Go is pressed; go() then
 * checks and prepares the job and closes the dialog only on success. Throughout, a set job_.map
 * means a single loaded map, and an unset one means an archive whose selected member counts.
 */
#include "ui/MainDialog.h"

#include "convert/ArchiveMap.h"
#include "input/BspFile.h"
#include "input/Entity.h"
#include "input/InputFile.h"
#include "input/PakArchive.h"
#include "job/ConversionJob.h"
#include "job/OptionTable.h"
#include "convert/ConversionPreparation.h"
#include "job/DefaultOutputName.h"
#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "base/Version.h"
#include "job/MapList.h"
#include "job/NumberFields.h"
#include "job/OutputOverSource.h"
#include "job/UserInterface.h"
#include "model/MapModel.h"
#include "vrml/AuthorInfo.h"
#include "ui/MapInfoDialog.h"
#include "ui/ShownText.h"
#include "ui/MessageBoxInterface.h"
#include "ui/SettingsStore.h"
#include "ui/SpinField.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>

namespace brushlight {

namespace {

// The check boxes in the order the dialog shows them.
constexpr int kCheckBoxIds[] = {1001, 1002, 1022, 1017, 1021, 1030, 1020, 1025, 1023, 1040, 1041, 1042, 1043};
// The two popup menus: their commands in menu order (0 = separator).
constexpr int kSoundsMenu[] = {40001, 40002, 40003, 0, 40004};
// showAnimMenu has no separator branch, so a 0 in this list would be looked up as a control id.
constexpr int kAnimMenu[] = {40007, 40005, 40006};

constexpr const char* kGameMakerPage = "https://www.idsoftware.com/";
constexpr const char* kVrmlSpecificationPage = "https://www.web3d.org/documents/specifications/14772/V2.0/";

// Finds the table row behind a control by a linear search. The row's flag is a pointer to a member
// of ConversionJob, which lets the dialog read and write options by id alone. The result refers
// into the table itself, and the menu handlers hold on to it, so the rows must outlive the call.
const OptionRow& optionRow(int controlId)
{
    for (const OptionRow& row : optionTable())
        if (row.controlId == controlId)
            return row;
    // Reached when an id in one of the lists above has no row in the table; the dialog cannot show
    // such a control.
    throwError("No option for control %d", controlId);
}

QFrame* separator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A link: purple for web pages, blue for the mail address.
QLabel* link(const QString& text, const char* target)
{
    const char* colour = QByteArray(target).startsWith("http") ? "#7f007f" : "#0000ff";
    // The three texts go in with one arg() call, so a "%1" inside the caption is not replaced a
    // second time. Only the caption is escaped; the target enters the href attribute as it is and
    // must not contain a double quote.
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                                 .arg(QString::fromLatin1(target), QString::fromLatin1(colour), text.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    return label;
}

// Writes a number with at most six significant digits and no trailing zeros: 1.0f becomes "1", and
// 0.1f becomes "0.1" although its stored value is slightly larger. The longest such text is far
// shorter than the buffer.
QString formatG(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return QString::fromLatin1(text);
}

} // namespace

// Builds and connects the controls but leaves them without values; openInput fills them and must
// succeed before the dialog is run. The job, the message interface and the settings are kept by
// reference and must outlive the dialog.
MainDialog::MainDialog(ConversionJob& job, UserInterface& ui, QSettings& settings, QWidget* parent)
    : QDialog(parent), job_(job), ui_(ui), settings_(settings)
{
    setWindowTitle(QStringLiteral("Brushlight - "));
    setWindowIcon(QIcon(QStringLiteral(":/brushlight.svg")));
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildHeader());
    layout->addWidget(separator());

    // The map list, the options, and the buttons side by side.
    auto* middle = new QHBoxLayout;
    auto* listColumn = new QVBoxLayout;
    auto* listLabel = new QLabel(QStringLiteral("&Select a map:"));
    mapList_ = new QListWidget;
    mapList_->setObjectName(QStringLiteral("mapList"));
    listLabel->setBuddy(mapList_);
    listColumn->addWidget(listLabel);
    listColumn->addWidget(mapList_, 1);
    middle->addLayout(listColumn, 1);

    // One line per check box; the menu buttons and the cluster count follow their box.
    auto* options = new QVBoxLayout;
    for (const int id : kCheckBoxIds) {
        const OptionRow& row = optionRow(id);
        auto* box = new QCheckBox(QString::fromLatin1(row.caption));
        box->setObjectName(QString::fromLatin1(row.name));
        // The id is the key by which the other methods find the box again and, through optionRow,
        // the job flag that belongs to it.
        checkBoxes_.insert(id, box);
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        // Two of the boxes carry a popup menu: 1022 gets the sounds button and 1030 the animation
        // button. Both ids must stay in kCheckBoxIds, since the buttons are connected further down
        // without a check.
        if (id == 1022 || id == 1030) {
            auto* button = new QToolButton;
            button->setText(QStringLiteral(">"));
            button->setObjectName(id == 1022 ? QStringLiteral("soundsMenu") : QStringLiteral("animMenu"));
            (id == 1022 ? soundsButton_ : animButton_) = button;
            line->addWidget(button);
        }
        if (id == 1025) {
            clusters_ = new SpinField(1, 128);
            clusters_->setObjectName(QStringLiteral("clusters"));
            clusters_->setMinimumWidth(clusters_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 28);
            line->addWidget(new QLabel(QStringLiteral("using")));
            line->addWidget(clusters_);
            line->addWidget(new QLabel(QStringLiteral("clusters")));
        }
        line->addStretch();
        options->addLayout(line);
    }
    // This box stands outside checkBoxes_ and the option table, so putJobIntoControls and
    // readMainDialog each handle it on a line of its own.
    webPage_ = new QCheckBox(QStringLiteral("Write a w&eb page"));
    webPage_->setObjectName(QStringLiteral("doWebPage"));
    webPage_->setToolTip(QStringLiteral("NAME.html beside the world shows it in any web browser"));
    options->addWidget(webPage_);
    options->addStretch();
    middle->addLayout(options);

    auto* buttons = new QVBoxLayout;
    auto* goButton = new QPushButton(QStringLiteral("Go"));
    goButton->setObjectName(QStringLiteral("go"));
    goButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* infoButton = new QPushButton(QStringLiteral("Map &Info..."));
    infoButton->setObjectName(QStringLiteral("mapInfo"));
    buttons->addWidget(goButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(infoButton);
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    // Scale and gamma under the list.
    auto* numbers = new QGridLayout;
    auto* scaleLabel = new QLabel(QStringLiteral("S&cale factor:"));
    scale_ = new QLineEdit;
    scale_->setObjectName(QStringLiteral("scale"));
    scaleLabel->setBuddy(scale_);
    auto* gammaLabel = new QLabel(QStringLiteral("&Gamma correction:"));
    gamma_ = new SpinField(0, 10);
    gamma_->setObjectName(QStringLiteral("gamma"));
    gammaLabel->setBuddy(gamma_);
    // Kept so that applyEnableRules can grey the label together with its field; the label of the
    // primary PACK file is kept for the same reason.
    gammaLabel_ = gammaLabel;
    numbers->addWidget(scaleLabel, 0, 0);
    numbers->addWidget(scale_, 0, 1);
    numbers->addWidget(gammaLabel, 1, 0);
    numbers->addWidget(gamma_, 1, 1);
    numbers->setColumnStretch(2, 1);
    layout->addLayout(numbers);
    layout->addWidget(separator());

    // The primary PACK file and the output file.
    auto* files = new QGridLayout;
    auto* primaryLabel = new QLabel(QStringLiteral("&Primary PACK file:"));
    primaryPack_ = new QLineEdit;
    primaryPack_->setObjectName(QStringLiteral("primaryPack"));
    primaryLabel->setBuddy(primaryPack_);
    primaryLabel_ = primaryLabel;
    primaryBrowse_ = new QToolButton;
    primaryBrowse_->setText(QStringLiteral("..."));
    auto* outputLabel = new QLabel(QStringLiteral("O&utput VRML file:"));
    output_ = new QLineEdit;
    output_->setObjectName(QStringLiteral("output"));
    outputLabel->setBuddy(output_);
    auto* outputBrowse = new QToolButton;
    outputBrowse->setText(QStringLiteral("..."));
    files->addWidget(primaryLabel, 0, 0);
    files->addWidget(primaryPack_, 0, 1);
    files->addWidget(primaryBrowse_, 0, 2);
    files->addWidget(outputLabel, 1, 0);
    files->addWidget(output_, 1, 1);
    files->addWidget(outputBrowse, 1, 2);
    layout->addLayout(files);

    connect(goButton, &QPushButton::clicked, this, &MainDialog::go);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(infoButton, &QPushButton::clicked, this, &MainDialog::showMapInfo);
    connect(soundsButton_, &QToolButton::clicked, this, &MainDialog::showSoundsMenu);
    connect(animButton_, &QToolButton::clicked, this, &MainDialog::showAnimMenu);
    connect(primaryBrowse_, &QToolButton::clicked, this, [this] { chooseFile(primaryPack_, false); });
    connect(outputBrowse, &QToolButton::clicked, this, [this] { chooseFile(output_, true); });
    // Another map in the list brings another output name. openInput blocks this signal while it
    // sets the first row.
    connect(mapList_, &QListWidget::currentRowChanged, this, &MainDialog::updateOutputName);
    // These five boxes decide whether other controls are enabled. Box 1017 also has an effect, on
    // the sounds menu, but that menu reads it each time it opens.
    for (const int id : {1001, 1002, 1022, 1025, 1030})
        connect(checkBoxes_.value(id), &QCheckBox::toggled, this, &MainDialog::applyEnableRules);
}

// Returns a widget without a parent; the layout it is added to hands it to the dialog, which then
// deletes it.
QWidget* MainDialog::buildHeader()
{
    auto* header = new QWidget;
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    // The program icon opens the product's page like the text links do.
    auto* iconLink = link(QString(), kAuthorWebPage);
    // Replaces the empty link text with an image; the rich text format and the opening of links
    // outside the program, both set by link(), stay in force.
    iconLink->setText(QStringLiteral("<a href=\"%1\"><img src=\":/brushlight.svg\" width=\"32\" height=\"32\"></a>")
                          .arg(QString::fromLatin1(kAuthorWebPage)));
    grid->addWidget(iconLink, 0, 0, 2, 1);

    auto* first = new QHBoxLayout;
    first->setSpacing(3);
    first->addWidget(link(QStringLiteral("Quake II"), kGameMakerPage));
    first->addWidget(new QLabel(QStringLiteral("™ to")));
    first->addWidget(link(QStringLiteral("VRML 2.0"), kVrmlSpecificationPage));
    first->addWidget(new QLabel(QStringLiteral("converter, version ") + QString::fromLatin1(kVersion)));
    first->addStretch();
    auto* second = new QHBoxLayout;
    second->setSpacing(3);
    second->addWidget(new QLabel(QStringLiteral("Designed by")));
    const std::string mail = std::string("mailto:") + kAuthorEmail;
    second->addWidget(link(QStringLiteral("Vantor"), mail.c_str()));
    second->addStretch();
    grid->addLayout(first, 0, 1);
    grid->addLayout(second, 1, 1);
    grid->setColumnStretch(1, 1);
    return header;
}

// Loads the input into the job and fills the controls from it. A file with a pack name sets
// job_.inputPack, and any other is read as a single map into job_.map. On failure it shows the
// message itself and returns false, so the caller has nothing to report.
bool MainDialog::openInput()
{
    CurrentDialog registered(this);
    QDialog notice(this, Qt::Dialog | Qt::FramelessWindowHint);
    auto* noticeLayout = new QHBoxLayout(&notice);
    noticeLayout->addWidget(new QLabel(QStringLiteral("Please wait while Quake data loads...")));
    notice.show();
    // The loading below blocks the event loop, so pending events are handled here to give the
    // notice a chance to be drawn first.
    QCoreApplication::processEvents();

    std::vector<MapListEntry> maps;
    try {
        if (isPackName(job_.inputFileName)) {
            job_.inputPack = std::make_unique<PakArchive>(job_.inputFileName);
            maps = listMaps(*job_.inputPack);
        } else {
            DiskFile file(job_.inputFileName);
            job_.map = std::make_unique<MapModel>(file, kBspMaskFull);
        }
    } catch (const ErrorText& error) {
        // The notice goes away before the message box opens, so that the two are not on screen
        // together.
        notice.hide();
        ui_.showMessage(error.what(), MessageStyle::Error);
        return false;
    } catch (...) {
        notice.hide();
        ui_.showMessage(nullptr, MessageStyle::Error);
        return false;
    }
    notice.hide();

    mapList_->clear();
    // A single map gives one disabled entry, there just to show its title. Nothing can be chosen,
    // and selectedMember returns an empty name whenever job_.map is set.
    if (job_.map) {
        const char* title = job_.map->mapTitle();
        mapList_->addItem(title ? mapText(title) : QStringLiteral("<Untitled>"));
        mapList_->setEnabled(false);
    } else {
        for (const MapListEntry& entry : maps) {
            // The titles come decoded from the map list.
            auto* item = new QListWidgetItem(QString::fromStdString(entry.title), mapList_);
            // The member name is stored as raw bytes beside the visible title. selectedMember gets
            // back exactly these bytes, with no conversion to text and back that could change a
            // name in another encoding.
            item->setData(Qt::UserRole, QByteArray::fromStdString(entry.member));
        }
        // Setting the row would otherwise call updateOutputName at once, while the output field is
        // still empty because putJobIntoControls has not run yet.
        mapList_->blockSignals(true);
        mapList_->setCurrentRow(static_cast<int>(selectedMapIndex(maps, job_.mruBsp)));
        mapList_->blockSignals(false);
    }
    // Records the gamma as it stood before the user can edit it; readMainDialog may change
    // job_.gamma later.
    job_.loadedGamma = job_.gamma;
    putJobIntoControls();
    // Must follow putJobIntoControls, because it works from the text in the output field.
    updateOutputName();
    setWindowTitle(QStringLiteral("Brushlight - ") + pathText(job_.inputFileName));
    return true;
}

// Copies the job into the controls, the reverse of readMainDialog. The options of the popup menus
// are missing here because the menus read the job themselves when they open.
void MainDialog::putJobIntoControls()
{
    for (auto it = checkBoxes_.cbegin(); it != checkBoxes_.cend(); ++it) {
        // With signals on, a changed box could run applyEnableRules while others still show old
        // states. The rules run once at the end instead, which is necessary because the blocked
        // signals do not trigger them.
        it.value()->blockSignals(true);
        it.value()->setChecked(job_.*(optionRow(it.key()).flag) != 0);
        it.value()->blockSignals(false);
    }
    webPage_->setChecked(job_.doWebPage != 0);
    clusters_->setText(QString::number(job_.clusters));
    scale_->setText(formatG(job_.scale));
    gamma_->setText(formatG(job_.gamma));
    primaryPack_->setText(pathText(job_.primaryPackName));
    output_->setText(pathText(job_.outputFileName));
    applyEnableRules();
}

// Derives the enabled state of the dependent controls from the boxes alone, so it can be called at
// any time and repeated without harm. Disabling a field does not clear it: readMainDialog still
// reads its text.
void MainDialog::applyEnableRules()
{
    const auto checked = [this](int id) { return checkBoxes_.value(id)->isChecked(); };
    for (QWidget* widget : {static_cast<QWidget*>(gamma_), gammaLabel_})
        widget->setEnabled(checked(1001));
    soundsButton_->setEnabled(checked(1022));
    // Any one of the three boxes keeps the primary PACK file in use. With 1001 and 1002 off and
    // 1022 on, for instance, the gamma field is grey but the PACK field stays enabled.
    const bool resources = checked(1001) || checked(1002) || checked(1022);
    for (QWidget* widget : {primaryLabel_, static_cast<QWidget*>(primaryPack_), static_cast<QWidget*>(primaryBrowse_)})
        widget->setEnabled(resources);
    clusters_->setEnabled(checked(1025));
    animButton_->setEnabled(checked(1030));
}

// The archive name of the chosen map, or an empty string when a single map is loaded or no row is
// current.
std::string MainDialog::selectedMember() const
{
    const QListWidgetItem* item = mapList_->currentItem();
    return item && !job_.map ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

void MainDialog::updateOutputName()
{
    // Passes the text now in the field along with the selected member, then shows whatever name
    // the job holds afterwards.
    defaultOutputName(job_, selectedMember(), pathBytes(output_->text()));
    output_->setText(pathText(job_.outputFileName));
}

// Copies the controls into the job and returns false after a refused number. The flags are stored
// before the numbers are checked and the two file names after, so a refusal leaves the job with
// new flags but its former names.
bool MainDialog::readMainDialog()
{
    for (auto it = checkBoxes_.cbegin(); it != checkBoxes_.cend(); ++it)
        job_.*(optionRow(it.key()).flag) = it.value()->isChecked();
    job_.doWebPage = webPage_->isChecked();
    NumberTexts texts;
    // At most the first 18 characters of the cluster count are passed on; the other two texts go
    // in whole.
    texts.clusters = clusters_->text().left(18).toStdString();
    texts.scale = scale_->text().toStdString();
    texts.gamma = gamma_->text().toStdString();
    if (const std::optional<NumberRefusal> refused = readNumberFields(job_, texts)) {
        ui_.showMessage(refused->check.message.c_str(), MessageStyle::Error);
        // The order must match the values of refused->field, which serves as the index: 0 puts the
        // focus on the clusters, 1 on the scale and 2 on the gamma.
        QWidget* fields[] = {clusters_, scale_, gamma_};
        fields[static_cast<int>(refused->field)]->setFocus();
        return false;
    }
    job_.outputFileName = pathBytes(output_->text());
    job_.primaryPackName = pathBytes(primaryPack_->text());
    return true;
}

// Runs the steps of a conversion's start in order: read the controls, refuse an output that
// outputOverSource objects to, prepare, close. Each failure leaves the dialog open for another
// try.
void MainDialog::go()
{
    CurrentDialog registered(this);
    if (!readMainDialog())
        return;
    // Comes after readMainDialog because the check works on the job, which holds the names from
    // the fields only from then on.
    if (const std::string refused = outputOverSource(job_); !refused.empty()) {
        std::string text = refused;
        // Makes a sentence of the reason: "output is in use" would be shown as "Output is in use."
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values other than EOF.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        ui_.showMessage((text + ".").c_str(), MessageStyle::Error);
        output_->setFocus();
        return;
    }
    const std::string member = selectedMember();
    bool prepared = false;
    try {
        // Saving the settings is handed over as a callback, so prepareConversion determines when,
        // and whether, it happens.
        prepared = prepareConversion(job_, ui_, member, [this](const ConversionJob& job) { saveSettings(job, settings_); });
    } catch (const ErrorText& error) {
        ui_.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        ui_.showMessage(nullptr, MessageStyle::Error);
    }
    if (prepared) {
        accept();
        return;
    }
    // The dialog stays open and the user may name another primary PACK file, so what the failed
    // try left in these two is dropped. The input pack and map stay loaded, since the list still
    // shows them.
    job_.primaryPack.reset();
    job_.palette.reset();
}

// Lets the user pick a file for one of the two path fields; save selects the kind of chooser. Only
// the field changes here, and the job gets the name when Go is pressed.
void MainDialog::chooseFile(QLineEdit* field, bool save)
{
    // Each chooser starts in the folder of its field, which remembers it.
    const QString current = field->text();
    const QString chosen = save
        ? QFileDialog::getSaveFileName(this, QString(), current, QStringLiteral("VRML Files (*.wrl)"), nullptr,
                                       QFileDialog::DontConfirmOverwrite)
        : QFileDialog::getOpenFileName(this, QString(), current, QStringLiteral("Quake PACK Files (*.pak)"));
    // An empty answer means the chooser was cancelled, and the field keeps its text.
    if (chosen.isEmpty())
        return;
    QString path = chosen;
    // Adds the ending only when the name has none: "base1" becomes "base1.wrl", while "base1.wrz"
    // stays. A dot in a folder name does not count as an ending.
    if (save && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".wrl");
    field->setText(path);
    field->setFocus();
}

// Builds the menu anew at each opening, so it reflects the boxes as they stand now, ticked or not,
// even before Go has stored them in the job.
void MainDialog::showSoundsMenu()
{
    QMenu menu(this);
    const bool animation = checkBoxes_.value(1030)->isChecked();
    const bool submodels = checkBoxes_.value(1017)->isChecked();
    for (const int id : kSoundsMenu) {
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        const OptionRow& row = optionRow(id);
        QAction* action = menu.addAction(QString::fromLatin1(row.caption));
        action->setObjectName(QString::fromLatin1(row.name));
        action->setCheckable(true);
        action->setChecked(job_.*(row.flag) != 0);
        if (id == 40001 && !animation) {
            // Without animation every speaker plays untriggered.
            action->setChecked(true);
            action->setEnabled(false);
        }
        // Command 40002 needs animation, and 40003 needs both animation and submodels. With 1030
        // on and 1017 off, 40002 is usable and 40003 is cleared and grey. This changes the display
        // alone: the job keeps its flags, and they show again once the boxes allow it.
        if ((id == 40002 && !animation) || (id == 40003 && !(animation && submodels))) {
            action->setChecked(false);
            action->setEnabled(false);
        }
        // The flag flips in the job at once, without waiting for Go. The signal is triggered,
        // which setChecked does not send, so the forced states above leave the job untouched.
        // Capturing row by reference works because it refers to the table row, not to a local
        // copy.
        connect(action, &QAction::triggered, this, [this, &row] { job_.*(row.flag) = !(job_.*(row.flag)); });
    }
    // Opens at the button's upper right corner and returns when the menu closes, which is why the
    // menu can be a local object.
    menu.exec(soundsButton_->mapToGlobal(QPoint(soundsButton_->width(), 0)));
}

// Works like showSoundsMenu but without dependent commands: the button itself is disabled while
// box 1030 is off.
void MainDialog::showAnimMenu()
{
    QMenu menu(this);
    for (const int id : kAnimMenu) {
        const OptionRow& row = optionRow(id);
        QAction* action = menu.addAction(QString::fromLatin1(row.caption));
        action->setObjectName(QString::fromLatin1(row.name));
        action->setCheckable(true);
        action->setChecked(job_.*(row.flag) != 0);
        connect(action, &QAction::triggered, this, [this, &row] { job_.*(row.flag) = !(job_.*(row.flag)); });
    }
    menu.exec(animButton_->mapToGlobal(QPoint(animButton_->width(), 0)));
}

void MainDialog::showMapInfo()
{
    CurrentDialog registered(this);
    if (job_.map) {
        showMapInfoDialog(*job_.map, ui_, this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Loaded for the dialog only, without the visibility data; released after it.
    std::unique_ptr<MapModel> map = openArchiveMap(job_, ui_, selectedMember(), kBspMaskGeometry);
    QApplication::restoreOverrideCursor();
    // Without a map no dialog opens. The one loaded here never enters job_.map, which would make
    // the rest of the dialog treat the archive as a single map.
    if (map)
        showMapInfoDialog(*map, ui_, this);
}

// Takes the last argument that is neither empty nor an option, made absolute against the current
// folder, or returns an empty string. Started in /tmp with "-x a.pak b.bsp", it gives
// "/tmp/b.bsp". A file whose name begins with "-" can be given as "./-name.pak".
QString inputFromArguments(const QStringList& arguments)
{
    QString input;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Options begin with "-"; a "/" begins an absolute path here.
        if (argument.startsWith(u'-'))
            continue;
        if (!argument.isEmpty())
            input = QFileInfo(argument).absoluteFilePath();
    }
    return input;
}

// Returns true once the job is prepared for conversion, and false when the user cancels either
// dialog or the input cannot be loaded.
bool showMainDialog(ConversionJob& job, UserInterface& ui, QSettings& settings, const QStringList& arguments)
{
    // Comes first because the stored input name is where the file chooser starts; the name picked
    // then replaces it.
    loadSettings(job, settings);
    QString input = inputFromArguments(arguments);
    if (input.isEmpty()) {
        input = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open Quake File"), pathText(job.inputFileName),
                                             QStringLiteral("Quake Files (*.pak *.bsp)"));
        if (input.isEmpty())
            return false;
    }
    job.inputFileName = pathBytes(input);
    MainDialog dialog(job, ui, settings);
    if (!dialog.openInput())
        return false;
    CurrentDialog registered(&dialog);
    // The dialog is accepted by go() after a successful preparation; Cancel or closing the window
    // gives false.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace brushlight

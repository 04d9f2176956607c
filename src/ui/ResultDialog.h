#pragma once
// The result dialog: says whether the conversion completed cleanly or with
// errors, unfolds the run's log (kind and message of every entry, which can
// be selected and copied) and can open the written world with the system's
// handler for it.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace brushlight {

class ConversionJob;

class ResultDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ResultDialog(const ConversionJob& job, QWidget* parent = nullptr);

    void showLog();
    void hideLog();
    bool logShown() const;
    // The selected entries as text, one "Label<TAB>message" line each.
    QString selectedText() const;

private:
    void fillLog();

    const ConversionJob& job_;
    QPushButton* viewLog_;
    QPushButton* hideLog_;
    QWidget* logPanel_;
    QTreeWidget* list_;
    QLabel* counts_;
    bool filled_ = false;
};

// Runs the dialog; when it ends with "OK" and "&Launch VRML viewer now"
// checked, opens the world with open (by default the system's handler).
void showResultDialog(const ConversionJob& job, const std::function<void(const QString&)>& open = {});

} // namespace brushlight

#pragma once
// The result dialog: says whether the conversion completed cleanly or with
// errors, unfolds the run's log (kind and message of every entry, which can
// be selected and copied) and can open the written world with the system's
// handler for it.

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace brushlight {

class ConversionJob;
class ViewServer;

class ResultDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ResultDialog(const ConversionJob& job, QWidget* parent = nullptr);
    ~ResultDialog() override;

    // "View in browser": serves the world's folder on 127.0.0.1 (for as long
    // as the dialog is open) and opens the world's page with openUrl (by
    // default the system's web browser). Returns the page's address, empty
    // when the folder cannot be served (the reason is shown).
    QString viewInBrowser(const std::function<void(const QString&)>& openUrl = {});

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
    std::unique_ptr<ViewServer> server_;
};

// Runs the dialog; when it ends with "OK" and "&Launch VRML viewer now"
// checked, opens the world with open (by default the system's handler).
void showResultDialog(const ConversionJob& job, const std::function<void(const QString&)>& open = {});

} // namespace brushlight

#pragma once
// MessageBoxInterface: the UserInterface of the desktop program. Every message
// is a modal message box with the caption "Brushlight", owned by the topmost
// open dialog (currentDialog). A message from the worker thread is handed to
// the GUI thread, which shows it while the worker waits for the answer.

#include "job/UserInterface.h"

class QWidget;

namespace brushlight {

// The owner of every message box: each dialog registers itself while it is
// open (CurrentDialog) and the previous owner returns when it closes.
QWidget* currentDialog();

class CurrentDialog {
public:
    explicit CurrentDialog(QWidget* dialog);
    ~CurrentDialog();
    CurrentDialog(const CurrentDialog&) = delete;
    CurrentDialog& operator=(const CurrentDialog&) = delete;

private:
    QWidget* previous_;
};

class MessageBoxInterface final : public UserInterface {
public:
    MessageAnswer showMessage(const char* text, MessageStyle style) override;
};

} // namespace brushlight

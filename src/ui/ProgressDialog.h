#pragma once
// The progress dialog: runs the job's pipeline on the worker thread, shows the
// running stage and its progress five times a second, and asks the worker to
// stop on Cancel. It closes by itself once the worker has ended: Accepted
// when the run succeeded, Rejected otherwise.

#include "job/Pipeline.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

namespace brushlight {

class ConversionJob;
class UserInterface;

class ProgressDialog final : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(ConversionJob& job, UserInterface& ui, PipelineStages stages, QWidget* parent = nullptr);
    ~ProgressDialog() override;

    // What the third Cancel does to a worker that does not stop: by default it
    // removes the world's temporary file and ends the program at once.
    std::function<void()> forceStop;

    // The timer's work, also called by tests.
    void tick();

public slots:
    void reject() override; // Cancel, Escape and the close box

private:
    ConversionJob& job_;
    UserInterface& ui_;
    PipelineStages stages_;
    QLabel* stage_;
    QProgressBar* bar_;
    QTimer* timer_;
    bool started_ = false;
    bool ended_ = false;
};

// The window title for a map title: "Importing " and the title, or
// "Quake II Import" for a map without one.
QString progressCaption(const char* mapTitle);

bool showProgressDialog(ConversionJob& job, UserInterface& ui);

} // namespace brushlight

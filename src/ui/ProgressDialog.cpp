#include "ui/ProgressDialog.h"

#include "convert/StandardStages.h"
#include "job/ConversionJob.h"
#include "base/StagedFile.h"
#include "model/MapModel.h"
#include "ui/ShownText.h"
#include "ui/MessageBoxInterface.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace brushlight {

namespace {

constexpr int kTickMilliseconds = 200;
constexpr int kBarScale = 512;
constexpr int kForcedStopPresses = 3;

} // namespace

QString progressCaption(const char* mapTitle)
{
    if (!mapTitle || !*mapTitle)
        return QStringLiteral("Quake II Import");
    return QStringLiteral("Importing ") + mapText(mapTitle);
}

ProgressDialog::ProgressDialog(ConversionJob& job, UserInterface& ui, PipelineStages stages, QWidget* parent)
    : QDialog(parent), job_(job), ui_(ui), stages_(std::move(stages))
{
    forceStop = [&job] {
        // Only this program's own files: another conversion's stay.
        removeStagedFiles();
        std::_Exit(0);
    };
    setWindowTitle(progressCaption(job.map ? job.map->mapTitle() : nullptr));
    stage_ = new QLabel(QStringLiteral("Initializing..."));
    stage_->setObjectName(QStringLiteral("stage"));
    stage_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar;
    bar_->setRange(0, kBarScale - 1);
    bar_->setTextVisible(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &ProgressDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stage_);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(320);

    job_.cancelCount = 0;
    job_.resetProgress();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &ProgressDialog::tick);
    timer_->start(kTickMilliseconds);
}

ProgressDialog::~ProgressDialog()
{
    // A dialog closed some other way still waits for its worker, which owns
    // nothing of the dialog but the job.
    if (started_ && job_.workerThread.joinable()) {
        job_.cancelCount.fetch_add(1);
        job_.workerThread.join();
    }
}

void ProgressDialog::tick()
{
    if (ended_)
        return;
    if (started_ && !job_.workerRunning()) {
        // The worker has ended: close with the run's result.
        timer_->stop();
        job_.workerThread.join();
        ended_ = true;
        done(job_.succeeded ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    if (!started_) {
        // The worker starts on the first tick, so the dialog shows its first
        // stage (or "Initializing...") at least once.
        started_ = true;
        startWorker(job_, stages_, ui_);
    }
    const ProgressSnapshot progress = job_.progress();
    if (progress.stageText && progress.stageText != job_.shownStageText) {
        job_.shownStageText = progress.stageText;
        stage_->setText(QString::fromUtf8(progress.stageText));
    }
    const std::int64_t total = progress.stepTotal > 0 ? progress.stepTotal : 1;
    const std::int64_t done = progress.stepsDone > 0 ? progress.stepsDone : 0;
    bar_->setValue(static_cast<int>(std::min<std::int64_t>(done * kBarScale / total, kBarScale - 1)));
}

void ProgressDialog::reject()
{
    if (ended_ || (started_ && !job_.workerRunning()))
        return; // the next tick closes the dialog with the run's result
    const std::int32_t presses = job_.cancelCount.fetch_add(1) + 1;
    if (presses >= kForcedStopPresses && started_ && forceStop)
        forceStop();
}

bool showProgressDialog(ConversionJob& job, UserInterface& ui)
{
    ProgressDialog dialog(job, ui, standardStages(), currentDialog());
    CurrentDialog registered(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace brushlight

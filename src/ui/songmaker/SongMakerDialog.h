#pragma once

#include "songmaker/ModelDocument.h"
#include "songmaker/SongMakerPipeline.h"

#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "ui/common/EditContext.h"

class CommandHost;
class ModelWidget;
class ProjectWindow;
class SongWriter;
namespace Ui {
class SongMakerDialog;
}

// The "AI Songmaker" window: the user picks a key, a progression set, major or minor, a melody set, a drum
// track, a length and a training level; OK has the songmaker's pipeline train the three networks (chords,
// phrases, durations) and sample a song from them, and the window writes the song into the open project.
// The networks are kept, saved to and opened from model files, and moved between compute backends.
//
// One stage runs at a time. While it runs the window is busy: its options, file actions and OK are
// disabled, a dropped model file is not loaded, and a request to close the window is refused. Destroying
// the window anyway (the program ends) stops a training after its current epoch and waits for the stage's
// thread, so no worker outlives the arguments it reads here.
class SongMakerDialog : public QMainWindow, public EditContextUser
{
    Q_OBJECT

public:
    // Epochs of the five training levels.
    static const int kEpochs[5];
    // Largest model file read: far above any network of the program.
    static constexpr qint64 kMaxModelFileBytes = DidadUdude::kMaxModelFileBytes;

    // The song is written into the context's project; window saves it and loads the empty template. Without
    // both the song is made but written nowhere.
    SongMakerDialog(QWidget* parent, EditContext* context = nullptr, ProjectWindow* window = nullptr);
    ~SongMakerDialog() override;

    // True from an accepted OK until the song is written or the run fails.
    bool isBusy() const { return busy; }
    int computeDevice() const { return pipeline->device(); }
    const DidadUdude::Model& chords() const { return pipeline->model(DidadUdude::SongMakerPipeline::Chords); }
    const DidadUdude::Model& phrases() const { return pipeline->model(DidadUdude::SongMakerPipeline::Phrases); }
    const DidadUdude::Model& durations() const
    {
        return pipeline->model(DidadUdude::SongMakerPipeline::Durations);
    }

    // Where the current choices lead: a typed path when it names an existing folder (file for the drum
    // track), else the embedded set of that name; empty when there is none.
    QString chordFolder() const;
    QString melodyFolder() const;
    QString drumFile() const;

    // Reads a model file and applies it; throws DidadUdude::ModelRefused, with why, (changing nothing)
    // when the file cannot be read or is not a usable set of networks.
    void load(const QString& path);
    // Writes the model file whole or not at all; false (status "Could not save %1: <reason>") when it could not.
    bool saveTo(const QString& path);

public Q_SLOTS:
    void chordsSelectionChanged(const QString& chords);
    void requireRetrain();
    void okButtonClicked();
    void random();
    void openModels();
    void saveModels();
    void clearModels();
    void lossUpdated(std::vector<at::Tensor> losses);
    void cpuSelected();
    void cudaSelected();
    void metalSelected();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The question asked before a generated song replaces a modified project, as closing asks it: Yes
    // (save first), No (discard the changes) or Cancel.
    virtual QMessageBox::StandardButton askToReplaceProject();

private:
    // "error decoding file: " and why, in the status bar.
    void showRefusal(const DidadUdude::ModelRefused& refused);
    void disable_fields();
    void enable_fields();
    // Ends a run that cannot go on: the text in the status bar, the form enabled again.
    void fail(const QString& message);
    // Whether the project may be replaced now (asks when it is modified and not yet agreed to).
    bool mayReplaceProject();
    // The window's MDI sub-window, when it lives in one.
    QWidget* frame() const;
    // The choices a model file keeps, as the form shows them.
    DidadUdude::ModelFileFields fields() const;
    void applyModelFile(const DidadUdude::ModelFile& file);

    // Between the chord and the phrase stage: voices the chords and writes them into the project.
    QString writeChords(std::vector<at::Tensor>& chords);
    void writeMelody(const at::Tensor& notes);
    SongWriter writer();

    // The window holding the project (the parent it was made with), as the two faces the song is written
    // through; both null outside it.
    ProjectWindow* mainWindow;
    CommandHost* host;
    Ui::SongMakerDialog* ui;
    QMap<QString, QString> octavePaths;
    QMap<QString, QString> melodySetPaths;
    QMap<QString, QString> drumTrackPaths;
    std::unique_ptr<DidadUdude::SongMakerPipeline> pipeline;

    bool busy = false;
    // The undo index at which the user agreed to replace the modified project, or -1.
    int agreedIndex = -1;
    QPointer<QWidget> watchedFrame;
};

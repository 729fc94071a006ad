// The songmaker window opened from the main window of the widget tests' shared fixture, with what its
// tests need to reach: its controls by name, a way to answer the replace question, and a run to the end.
#pragma once

#include "WindowTest.h"

#include "ui/main/MdiSubWindow.h"
#include "ui/songmaker/SongMakerDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLCDNumber>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>

#include <optional>

// A songmaker whose replace question is answered by the test (and counted).
class AnsweringSongMaker : public SongMakerDialog
{
public:
    explicit AnsweringSongMaker(MainWindow* window);

    static QMessageBox::StandardButton answer;
    static int questions;

protected:
    QMessageBox::StandardButton askToReplaceProject() override;
};

class SongMakerTest : public WindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Opens the songmaker as "AI Songmaker" does (the main window is shown first).
    SongMakerDialog& songMaker();
    MdiSubWindow* frame() { return window().songMakerWindow(); }

    template <typename T>
    T* child(const char* name)
    {
        T* found = songMaker().findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    QString status() { return child<QStatusBar>("statusbar")->currentMessage(); }
    // What the five loss displays show.
    QStringList losses();

    // The quickest run: level 0, the given bars, one small hidden layer per network.
    void prepareQuickRun(int bars);
    // Clicks OK and runs the event loop until the window is idle again; false after the time-out.
    bool runToEnd();

    // Status texts and totals as they changed, from the moment the fixture opened the songmaker.
    QStringList statuses;
    std::vector<int> totals;
};

// The seek bar of the transport bar: shows where playback is within what plays, and reports where the
// user clicked as a fraction of its width.
#ifndef SEEKWIDGET_H
#define SEEKWIDGET_H

#include <QSlider>

class Application;
class Project;

class SeekWidget : public QSlider
{
    Q_OBJECT

public:
    explicit SeekWidget(QWidget* parent = nullptr);

    void setApplication(Application* app);
    // Beats. With full, the length of what plays is measured again from the project (a song's length
    // walks every note, too much for every frame); otherwise the last length is used.
    void doUpdate(float position, bool full = true);

    // Beats of what plays: the song rounded up to whole bars, or the front pattern (one bar when there is
    // no pattern). 0 when there is nothing to measure.
    static float playLength(const Project& project);

Q_SIGNALS:
    // 0 at the left edge towards 1 at the right.
    void clicked(float pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The handle's place for the position within what plays.
    int valueFor(float position) const;
    void measure();

    Application* app = nullptr;
    float position = 0.0f;
    float length = 0.0f;
};

#endif

// The position display of the transport bar: bars and steps (sixteenths), or minutes, seconds and
// milliseconds; a click switches between them.
#ifndef TIMEDISPLAYWIDGET_H
#define TIMEDISPLAYWIDGET_H

#include <QColor>
#include <QImage>
#include <QLCDNumber>

#include <memory>

class Application;

class TimeDisplayWidget : public QLCDNumber
{
    Q_OBJECT

public:
    enum Mode { Time = 0, BarsAndSteps = 1 };

    explicit TimeDisplayWidget(QWidget* parent = nullptr);
    ~TimeDisplayWidget() override;

    void setApplication(Application* app);
    // Beats.
    void doUpdate(float position);

    int mode() const { return displayMode; }
    // What the display shows now, e.g. "01:06" or "00:30.000".
    QString text() const;
    // The colour of the "B:S" or "M:S:Z" caption: faint, but readable on the display's ground.
    QColor captionColor() const;
    // The text for a position in beats at a tempo and time signature.
    static QString text(float position, int tempo, int beatsPerBar, int mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Draws every segment of the shown cells faintly, as an LCD shows its unlit segments, so that a 1 (two
    // segments on the right of its cell) reads as a whole digit rather than as the edge of a cut one.
    void paintUnlitSegments(const QString& shown);
    // Screen readers read the shown text as the description; set only when it changes.
    void updateAccessibleText();

    Application* app = nullptr;
    float position = 0.0f;
    int displayMode = BarsAndSteps;
    // Never shown: it paints the unlit segments into this display, with the same geometry.
    std::unique_ptr<QLCDNumber> unlit;
    // Its picture, kept while the cells, the size and the ground stay the same.
    QImage unlitImage;
    QString unlitText;
    QColor unlitGround;
};

#endif

// Shows the composed song picture that the composer window hands over.
#ifndef COMPOSER_DISPLAY_WIDGET_H
#define COMPOSER_DISPLAY_WIDGET_H

#include <QPixmap>
#include <QWidget>

class ComposerDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerDisplayWidget(QWidget* parent = nullptr);

    // The caller keeps image alive and unchanged while it is shown. Repaints.
    void show(QPixmap* image);
    const QPixmap* image() const { return _image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap* _image = nullptr;
};

#endif

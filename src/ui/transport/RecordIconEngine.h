// Draws the record button's icon: a round dot on the button's own colour.
#ifndef RECORDICONENGINE_H
#define RECORDICONENGINE_H

#include <QIconEngine>

class RecordIconEngine : public QIconEngine
{
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
};

#endif

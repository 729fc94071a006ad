#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The save dialogs of every window. A name typed without its type's suffix would be written as it is,
// and the browser, Open and drops, which go by the suffix, would pass the file by: the suffix is added.

// The suffixes a filter such as "Patches (*.opn *.opni)" names, without "*." ("opn", "opni").
QStringList filterSuffixes(const QString& filter);

// The path as it is when its file name ends in one of the suffixes (in any case), else with the first
// added. A name that ends in a dot takes the suffix after that dot.
QString withSuffix(const QString& path, const QStringList& suffixes);

// Asks for the file to save to, with the toolkit's own dialog; an empty string when cancelled. The
// result carries the filter's suffix; a file of the completed name that is already there is replaced
// only after the user agreed to it.
QString chooseSaveFile(QWidget* parent, const QString& title, const QString& start, const QString& filter);

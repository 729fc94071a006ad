#pragma once

#include <QList>

// The timeline reads lists of its interfaces (GanttItem, GanttMarker); the model keeps lists of its own
// item and change classes. A client keeps a mirror of each model list and refreshes it whenever the model
// may have changed (every refresh), so the timeline always sees the live objects.
template <typename Base, typename Derived>
void mirrorGanttList(QList<Base*>& mirror, const QList<Derived*>& source)
{
    mirror.clear();
    mirror.reserve(source.size());
    for (Derived* element : source)
        mirror.append(element);
}

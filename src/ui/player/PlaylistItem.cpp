/*
 * Holds one playlist entry as a plain value: nothing changes it in place except assignment, and a
 * new failure is given to a copy.
 */
#include "ui/player/PlaylistItem.h"

PlaylistItem::PlaylistItem(const QString& path, const QString& title, const QString& artist, const QString& album,
                           int length, const QString& error)
    : m_path(path)
    , m_title(title)
    , m_artist(artist)
    , m_album(album)
    , m_length(length)
    , m_error(error)
{
}

PlaylistItem PlaylistItem::withError(const QString& error) const
{
    PlaylistItem item = *this;
    item.m_error = error;
    return item;
}

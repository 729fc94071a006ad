// One entry of the media player's playlist: a file and what its tag says.
#ifndef PLAYLIST_ITEM_H
#define PLAYLIST_ITEM_H

#include <QString>

class PlaylistItem
{
public:
    // error: why the file cannot be played, empty when it can.
    PlaylistItem(const QString& path, const QString& title, const QString& artist, const QString& album, int length,
                 const QString& error = QString());

    QString path() const { return m_path; }
    QString title() const { return m_title; }
    QString artist() const { return m_artist; }
    QString album() const { return m_album; }
    // Whole seconds.
    int length() const { return m_length; }
    QString error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

    // The same entry with another failure (empty: none).
    PlaylistItem withError(const QString& error) const;

private:
    QString m_path;
    QString m_title;
    QString m_artist;
    QString m_album;
    int m_length;
    QString m_error;
};

#endif

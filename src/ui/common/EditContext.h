#pragma once

#include <QObject>

#include <functional>

class Application;
class CommandHost;
class Project;
class QUndoCommand;

// What an editor's on-screen keyboard sounds through: the channel the user works on, as a MIDI key would.
class KeyPlayer
{
public:
    virtual ~KeyPlayer() = default;

    virtual void keyOnWithSync(int key, int velocity) = 0;
    virtual void keyOffWithSync(int key) = 0;
};

// What an editor is handed when it is made: the project it shows, the way its edits become undoable
// commands, the host those commands change the project through, and the live keys. The window that owns
// the context says through its signals when the editors must show the project afresh.
class EditContext : public QObject
{
    Q_OBJECT

public:
    // Runs the command and keeps it for undo; the context's owner decides on which stack.
    using Push = std::function<void(QUndoCommand*)>;

    // keys may be null (nothing sounds); push null pushes onto the application's undo stack.
    EditContext(Application* application, CommandHost* host, Push push = {}, KeyPlayer* keys = nullptr,
                QObject* parent = nullptr);

    Application* application() const { return m_application; }
    Project& project() const;
    CommandHost* host() const { return m_host; }
    KeyPlayer* keys() const { return m_keys; }

    // Takes the command over: it runs and goes onto the undo stack.
    void push(QUndoCommand* command) const;

Q_SIGNALS:
    // Everything may have changed: the whole project is to be shown again.
    void projectChanged();
    // Only channel settings changed: instrument editors and what shows settings refresh.
    void channelSettingsChanged();

private:
    Application* m_application;
    CommandHost* m_host;
    Push m_push;
    KeyPlayer* m_keys;
};

// The part of an editor that holds its context. An editor made without one (a form's child before its
// owner hands the context down) shows nothing and edits nothing.
class EditContextUser
{
public:
    virtual ~EditContextUser() = default;

    EditContext* editContext() const { return m_editContext; }
    // Composite editors override it to hand the context down to their parts.
    virtual void setEditContext(EditContext* context) { m_editContext = context; }

protected:
    explicit EditContextUser(EditContext* context = nullptr)
        : m_editContext(context)
    {
    }

    // Null without a context.
    Application* application() const { return m_editContext ? m_editContext->application() : nullptr; }
    CommandHost* commandHost() const { return m_editContext ? m_editContext->host() : nullptr; }
    // Without a context the command is dropped unrun.
    void pushCommand(QUndoCommand* command) const;

private:
    EditContext* m_editContext;
};

/*
 * Routes an editor's commands to the owner's push function or, without one, to the application's
 * undo stack.
 */
#include "ui/common/EditContext.h"

#include "device/Application.h"

#include <QUndoCommand>
#include <QUndoStack>

EditContext::EditContext(Application* application, CommandHost* host, Push push, KeyPlayer* keys, QObject* parent)
    : QObject(parent)
    , m_application(application)
    , m_host(host)
    , m_push(std::move(push))
    , m_keys(keys)
{
}

Project& EditContext::project() const
{
    // Needs a non-null application, as does push() without a push function.
    return m_application->project();
}

void EditContext::push(QUndoCommand* command) const
{
    if (m_push)
        m_push(command);
    else
        m_application->undoStack()->push(command);
}

void EditContextUser::pushCommand(QUndoCommand* command) const
{
    // Ownership passes to this method either way, so callers never delete the command.
    if (m_editContext)
        m_editContext->push(command);
    else
        delete command;
}

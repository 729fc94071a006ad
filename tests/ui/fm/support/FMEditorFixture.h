// An FM channel's editor opened in the main window as the rack opens it: the FM + PSG template, channel 0
// renamed "Lead", its editor open through channelSelected.
#pragma once

#include "WindowTest.h"

#include "model/FMChannelSettings.h"
#include "ui/fm/OPNWidget.h"
#include "ui/fm/OPNWidgetWindow.h"
#include "ui/main/MdiSubWindow.h"

#include <QPointer>

class FMEditorFixture : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        shownWindow();
        ASSERT_TRUE(window().loadTemplate(QStringLiteral(":/templates/opn-full.vlp")));
        ASSERT_EQ(project().getChannel(0).type(), Channel::FM);
        project().getChannel(0).setName(QStringLiteral("Lead"));
    }

    FMChannelSettings& patch(int channel = 0)
    {
        return *static_cast<FMChannelSettings*>(project().getChannel(channel).settings());
    }

    // The channel's windows as the main window lists them.
    QList<MdiSubWindow*> windowsOf(int channel) { return window().channelWindows().value(channel); }

    // Opens the channel's editor and returns its window, or null when none opened.
    OPNWidgetWindow* openEditor(int channel = 0)
    {
        window().channelSelected(channel);
        const QList<MdiSubWindow*> windows = windowsOf(channel);
        return windows.isEmpty() ? nullptr : qobject_cast<OPNWidgetWindow*>(windows.last()->widget());
    }

    template <typename T>
    static T* child(QObject* parent, const char* name)
    {
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

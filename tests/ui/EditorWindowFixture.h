#pragma once

#include "MessagePump.h"
#include "UiFixture.h"

#include "ui/pages/TonnixEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Set by the EditorWindow test for the child process it starts on its virtual display.
inline const char* const kEditorWindowDisplayVariable = "MORVANE_WINDOW_DISPLAY";

// The editor in a real window on the virtual display, driven with real X events through
// xdotool. Runs only in the child process that the EditorWindow test starts, which runs
// every suite whose name begins with EditorWindowChild, each case with a fresh processor
// and window.
class EditorWindowChild : public UiFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv(kEditorWindowDisplayVariable) == nullptr)
            GTEST_SKIP() << "runs on the virtual display started by EditorWindow";
        UiFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        editor = std::make_unique<TonnixEditor>(*processor);
        window = std::make_unique<juce::DocumentWindow>("Morvane", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        window->setContentNonOwned(editor.get(), true);
        window->setTopLeftPosition(40, 40);
        window->setVisible(true);
        window->toFront(true);
        pumpMessages(800);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        UiFixture::TearDown();
    }

    // Runs xdotool with the arguments while the message loop keeps going.
    void xdotool(const juce::String& arguments)
    {
        juce::StringArray words;
        words.addTokens(arguments, " ", "");
        xdotool(words);
    }

    void xdotool(juce::StringArray arguments)
    {
        arguments.insert(0, "xdotool");
        juce::ChildProcess tool;
        ASSERT_TRUE(tool.start(arguments));
        for (int i = 0; i < 200 && tool.isRunning(); ++i)
            pumpMessages(10);
        pumpMessages(250);
    }

    juce::Point<int> onScreen(juce::Component& c, juce::Point<float> local)
    {
        return c.localPointToGlobal(local).roundToInt();
    }

    void moveTo(juce::Point<int> p) { xdotool("mousemove " + juce::String(p.x) + " " + juce::String(p.y)); }

    void clickCentreOf(juce::Component& c)
    {
        moveTo(onScreen(c, c.getLocalBounds().getCentre().toFloat()));
        xdotool("click 1");
    }

    // The alert window opened last, or null.
    static juce::AlertWindow* topAlertWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                return w;
        return nullptr;
    }

    // A key as a person strikes it: held long enough for what its press opens to open
    // before it is released. Names are X key names ("Return", "Down", "Escape").
    void strike(const juce::String& key)
    {
        xdotool("keydown " + key);
        xdotool("keyup " + key);
    }

    void typeText(const juce::String& text) { xdotool(juce::StringArray{"type", "--delay", "40", text}); }

    // A screenshot of the whole screen for a person to look at, when a folder is named.
    void screenshot(const juce::String& name)
    {
        if (const char* dir = std::getenv("MORVANE_SCREENSHOT_DIR"))
        {
            const auto png = juce::File(dir).getChildFile(name).getFullPathName();
            juce::ChildProcess shot;
            if (shot.start(juce::StringArray{"sh", "-c", "xwd -root -silent | convert xwd:- '" + png + "'"}))
                shot.waitForProcessToFinish(10000);
        }
    }

    std::unique_ptr<TonnixEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

// The editor in a real window on a virtual X server that the test starts itself: real X
// clicks on a page tab and a keyboard key. The server runs in a child process of this
// binary, so the rest of the suite stays headless.
#include "EditorWindowFixture.h"

#include "params/ParamTable.h"
#include "ui/Knob.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The parent test starts a virtual X server, adds a window manager if there is one, then runs this
// same binary again with a filter and turns the exit status of that run into one expectation. The
// tests in the second run share the fixture's processor, editor and window: they send pointer
// events through xdotool, then read the view and the raw parameter values. Clients are stopped
// before the server they draw on.
extern char** environ;

namespace
{
// The first match in PATH order wins; an empty string means the program was not found.
std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    juce::StringArray dirs;
    dirs.addTokens(path != nullptr ? path : "/usr/bin:/bin", ":", "");
    for (const auto& dir : dirs)
    {
        const auto candidate = juce::File(dir).getChildFile(name.c_str());
        if (candidate.existsAsFile())
            return candidate.getFullPathName().toStdString();
    }
    return {};
}

// args[0] must be a full path, because posix_spawn does not search PATH. Returns -1 on failure;
// otherwise the caller has to reap the process through waitFor or stop.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env(extraEnv);
    // An inherited DISPLAY is dropped, so a child sees only the display passed in extraEnv and
    // cannot open windows on the desktop of whoever runs the suite.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            env.emplace_back(*e);
    // Both arrays point into the strings of args and env, so env must be complete by now: a later
    // push could move its strings.
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Exit status of the process, or -1 when it did not end within the time (it is then killed).
int waitFor(pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        int status = 0;
        // A process ended by a signal also gives -1, so a crash and a timeout look the same to the
        // caller.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        juce::Thread::sleep(20);
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
    waitpid(pid, nullptr, 0);
    return -1;
}

void stop(pid_t pid)
{
    // A failed or skipped spawn leaves -1, and kill(-1, ...) would signal every process this user
    // may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (waitFor(pid, 3000) == -1)
        waitpid(pid, nullptr, WNOHANG);
}

int freeDisplayNumber()
{
    // Either trace marks a number as taken: the socket of a running server or a lock file.
    for (int n = 90; n < 400; ++n)
        if (!juce::File("/tmp/.X11-unix/X" + juce::String(n)).exists() && !juce::File("/tmp/.X" + juce::String(n) + "-lock").exists())
            return n;
    return -1;
}

TEST(EditorWindow, RealClicksOnATabAndAKeyUnderXvfb)
{
    const auto xvfb = findProgram("Xvfb");
    // Without Xvfb the test is skipped, but once Xvfb is there a missing xdotool counts as a
    // failure.
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xdotool = findProgram("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is needed to send the X clicks";

    const int number = freeDisplayNumber();
    ASSERT_GE(number, 0);
    const std::string display = ":" + std::to_string(number);
    const pid_t server = spawn({xvfb, display, "-screen", "0", "1400x1000x24", "-nolisten", "tcp"}, {});
    ASSERT_GT(server, 0);
    const auto socket = juce::File("/tmp/.X11-unix/X" + juce::String(number));
    // spawn returns before the server listens; its socket file shows that it is up. 250 polls of
    // 20 ms allow about 5 s.
    for (int i = 0; i < 250 && !socket.exists(); ++i)
        juce::Thread::sleep(20);
    ASSERT_TRUE(socket.exists()) << "Xvfb did not start";

    // A window manager gives the window focus and keeps Xlib from aborting on unknown atoms.
    pid_t manager = -1;
    if (const auto openbox = findProgram("openbox"); !openbox.empty())
    {
        manager = spawn({openbox}, {"DISPLAY=" + display});
        juce::Thread::sleep(500);
    }

    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
    // The trailing star also matches suites whose names merely begin with EditorWindowChild, such
    // as EditorWindowChildKeys. It does not match this test's own suite, EditorWindow, so the
    // child does not start another server.
    const pid_t child = spawn({self, "--gtest_filter=EditorWindowChild*"},
                              {"DISPLAY=" + display, std::string(kEditorWindowDisplayVariable) + "=" + display});
    ASSERT_GT(child, 0);
    const int status = waitFor(child, 240000);
    // Both helpers are stopped before the status is checked; manager is still -1 without openbox,
    // which stop ignores.
    stop(manager);
    stop(server);
    EXPECT_EQ(status, 0) << "the windowed editor checks failed (see the output above)";
}

// ---- what runs on the virtual display ----

TEST_F(EditorWindowChild, TabClickShowsItsPageAndKeysPlay)
{
    auto& view = editor->getMainView();
    ASSERT_TRUE(editor->isShowing());
    screenshot("editor-start.png");

    moveTo(onScreen(view.tabs[1], view.tabs[1].getLocalBounds().getCentre().toFloat()));
    xdotool("click 1");
    EXPECT_EQ(view.visiblePage(), 1);
    EXPECT_TRUE(view.tabs[1].getToggleState());
    EXPECT_FALSE(view.tabs[0].getToggleState());

    const auto key = view.keyboard.getRectangleForKey(60);
    // Near its bottom edge a white key is not covered by the black keys, so the click lands on
    // note 60 and not on 61.
    moveTo(onScreen(view.keyboard, {key.getCentreX(), key.getBottom() - 12.0f}));
    xdotool("mousedown 1");
    EXPECT_TRUE(processor->keyboardState.isNoteOn(1, 60));
    screenshot("editor-key-down.png");
    xdotool("mouseup 1");
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 60));

    // A key held while the window closes is released with it.
    const auto black = view.keyboard.getRectangleForKey(61);
    moveTo(onScreen(view.keyboard, black.getCentre()));
    xdotool("mousedown 1");
    EXPECT_TRUE(processor->keyboardState.isNoteOn(1, 61));
    // The button is still down here, so only the teardown can release the note. The processor
    // stays alive, which lets its keyboardState be read afterwards.
    window.reset();
    editor.reset();
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 61));
    // The X server outlives the window; without this release the next test would begin with the
    // button held.
    xdotool("mouseup 1");
}

// A chip dragged with the real mouse: the cable springs the tab under it open after
// 350 ms, and a release over empty space writes no route.
TEST_F(EditorWindowChild, CableFromAChipSpringsATabOpen)
{
    auto& view = editor->getMainView();
    auto& chip = *view.chips[8];   // E1
    moveTo(onScreen(chip, chip.getLocalBounds().getCentre().toFloat()));
    xdotool("mousedown 1");
    const auto start = onScreen(chip, chip.getLocalBounds().getCentre().toFloat());
    const auto tab = onScreen(view.tabs[2], view.tabs[2].getLocalBounds().getCentre().toFloat());
    // The pointer travels in eight steps, as a real drag does. Multiplying before dividing puts
    // step 8 exactly on the tab.
    for (int step = 1; step <= 8; ++step)
        moveTo(start + (tab - start) * step / 8);
    EXPECT_EQ(view.overlay.dragSource, 1);
    pumpMessages(600);
    EXPECT_EQ(view.visiblePage(), 2);
    screenshot("editor-cable.png");
    moveTo(onScreen(view, {600.0f, 400.0f}));
    xdotool("mouseup 1");
    EXPECT_EQ(view.overlay.dragSource, 0);
    // Each of the 32 slots takes three parameters from 235 on: source, destination, amount. Slot
    // 31 has its source at 235 + 93 = 328; source 0 means an empty slot.
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ(int(processor->rawValues[size_t(235 + 3 * j)]->load()), 0);
}

// Real drops on an effect knob: an envelope is refused there, an LFO fills the first slot.
TEST_F(EditorWindowChild, DropsOnAnEffectKnob)
{
    auto& view = editor->getMainView();
    view.showPage(2);
    // The tab is not clicked here, so its toggle state is set by hand, without a notification.
    view.tabs[2].setToggleState(true, juce::dontSendNotification);
    pumpMessages(200);
    ui::Knob* target = nullptr;
    // Takes the first visible modulatable knob with a descriptor index from 168 to 234; page 2
    // must already be showing.
    for (auto* k : view.knobs)
        if (k->isShowing() && k->getDescriptorIndex() >= 168 && k->getDescriptorIndex() < 235 &&
            k->getDescriptor().modulatable)
        {
            target = k;
            break;
        }
    if (target == nullptr)
        GTEST_SKIP() << "the effects page has no modulatable knob yet";

    const auto drag = [&](ui::SourceChip& chip) {
        const auto from = onScreen(chip, chip.getLocalBounds().getCentre().toFloat());
        const auto to = onScreen(*target, target->getLocalBounds().getCentre().toFloat());
        moveTo(from);
        xdotool("mousedown 1");
        for (int step = 1; step <= 6; ++step)
            moveTo(from + (to - from) * step / 6);
        xdotool("mouseup 1");
    };
    // The refused drop comes first, while slot 0 is empty, so a route written by mistake would
    // show in parameter 235.
    drag(*view.chips[8]);   // E1
    EXPECT_EQ(int(processor->rawValues[235]->load()), 0);
    drag(*view.chips[0]);   // L1
    EXPECT_EQ(int(processor->rawValues[235]->load()), 5);
    EXPECT_NEAR(processor->rawValues[237]->load(), 0.35f, 1e-6f);
    // Parameter 236 holds a position in the modDestinations() list, not a descriptor index, so it
    // is translated before the comparison.
    EXPECT_EQ(modDestinations()[size_t(int(processor->rawValues[236]->load()))], target->getDescriptorIndex());
    EXPECT_EQ(view.overlay.dragSource, 0);
}

TEST_F(EditorWindowChild, ScaledWindowKeepsTheLayoutAndSaveDialogOutlivingTheEditorDoesNothing)
{
    editor->setSize(900, 630);
    pumpMessages(300);
    auto& view = editor->getMainView();
    EXPECT_EQ(editor->getWidth(), 900);
    EXPECT_NEAR(view.tabs[4].getScreenBounds().getWidth(), 63, 1);   // 84 at 0.75
    screenshot("editor-900.png");

    const auto before = processor->getPresetInfo();
    view.showSaveDialog();
    pumpMessages(300);
    // The SafePointer turns null when the dialog is deleted, which makes the check after closing
    // possible; a raw pointer would dangle.
    juce::Component::SafePointer<juce::AlertWindow> dialog(topAlertWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getTextEditorContents("name"), "My Preset");
    EXPECT_EQ(dialog->getTextEditorContents("genre"), "User");
    EXPECT_EQ(dialog->getComboBoxComponent("category")->getText(), "Bass");
    screenshot("editor-save-dialog.png");
    dialog->getTextEditor("name")->setText("After Close");
    window.reset();
    editor.reset();
    // The dialog is ended with a nonzero result after its editor is gone. Its completion runs from
    // the message loop, hence the pumping before the checks.
    dialog->exitModalState(1);
    pumpMessages(200);
    EXPECT_EQ(dialog, nullptr);   // it deleted itself
    EXPECT_EQ(processor->getPresetInfo().name, before.name);
    EXPECT_FALSE(folder.getChildFile("User").getChildFile("After Close.txpreset").exists());
}
} // namespace

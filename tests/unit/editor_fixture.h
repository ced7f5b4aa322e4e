// A console with the screen up and a USB unit, on which the editor's
// windows are filled straight from byte strings or from files.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "filemanager/text_editor.h"
#include "core/memory_card.h"
#include "gs/gs_sim.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/timer.h"
#include "screen_reset.h"
#include "sim_console_fixture.h"

// The base is a parameter so that the same set-up can stand on another console fixture. Because it
// is a dependent base, its members are reached through this->.
template <class Base = ConsoleFolder>
class EditorOn : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        resetScreenUnits();
        resetMountTable();
        lngSetDefaults();
        initConfig();
        romTvMode = 1;
        initScreen();
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        this->mkdirs("mass0");
        this->mkdirs("mc0");
        sim::mc::startCardModules();
        // Windows are released before the view is zeroed, so a test starts with no text left by an
        // earlier one.
        editorReleaseAll();
        editorView = EditorView{};
        editorResetView();
    }
    void TearDown() override
    {
        editorReleaseAll();
        Base::TearDown();
    }

    // Window 0 holds bytes in the given mode, current, cursor at cursor.
    static void load(const std::string &bytes, int mode, int cursor = 0)
    {
        editorReleaseAll();
        editorView.currentWindow = 0;
        // calloc leaves the slack behind the text zero. The size comes from bytes.size(), so zero
        // bytes inside the text are kept.
        char *b = static_cast<char *>(std::calloc(bytes.size() + EDITOR_BUFFER_SLACK, 1));
        std::memcpy(b, bytes.data(), bytes.size());
        editorText[0] = b;
        editorLength[0] = int(bytes.size());
        editorLineEnd[0] = mode;
        editorWindows[0] = EditorWindow{0, 1, 0};
        editorResetView();
        // The cursor is set after the reset, which could otherwise move it, and before the layout,
        // which then works with the wanted position.
        editorView.cursor = cursor;
        editorLayout();
    }
    // The length comes from editorLength and not from a terminator.
    static std::string text(int i = 0) { return std::string(editorText[i], size_t(editorLength[i])); }
};
using EditorTest = EditorOn<>;

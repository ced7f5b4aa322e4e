// The editor's pass after a keystroke in a 512 KiB text of short lines: the
// edit, the layout and a redraw of the screen, with the cursor near the start
// and near the end. Not a test: run by hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "filemanager/text_editor.h"
#include "gs/gs_sim.h"
#include "launcher/draw.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

int main(int argc, char **argv)
{
    int passes = argc > 1 ? std::atoi(argv[1]) : 300;
    sim::gs::setWindowAllowed(false);
    sim::setVirtualClock(true);
    lngSetDefaults();
    initConfig();
    romTvMode = 1;
    initScreen();

    std::string text;
    while (text.size() + 22 <= EDITOR_MAX_FILE)
        text += "BOOT2 = cdrom0:\\A;1\r\n";
    char *buffer = static_cast<char *>(std::calloc(text.size() + EDITOR_BUFFER_SLACK, 1));
    std::memcpy(buffer, text.data(), text.size());
    editorText[0] = buffer;
    editorLength[0] = int(text.size());
    editorLineEnd[0] = LINE_END_CRLF;
    editorWindows[0] = EditorWindow{0, 1, 0};
    std::strcpy(editorPath[0], "mc0:/BENCH.CNF");
    editorView.currentWindow = 0;
    editorResetView();

    using clock = std::chrono::steady_clock;
    bool fast = true;
    for (int where : {100, int(text.size()) - 100}) {
        editorView.cursor = where;
        double layoutMs = 0, passMs = 0;
        for (int i = 0; i < passes; i++) {
            auto t0 = clock::now();
            // One keystroke a pass: a letter, then its Backspace.
            if (i % 2 == 0)
                editorCharacter('y');
            else
                editorOperation(EDIT_BACKSPACE);
            editorLayout();
            auto t1 = clock::now();
            editorRedraw();
            gsKit_queue_exec(gsGlobal);
            auto t2 = clock::now();
            layoutMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            passMs += std::chrono::duration<double, std::milli>(t2 - t0).count();
        }
        auto t3 = clock::now();
        for (int i = 0; i < passes; i++)
            editorLayout();
        double aloneMs = std::chrono::duration<double, std::milli>(clock::now() - t3).count() / passes;
        std::printf("layout alone %.3f ms\n", aloneMs);
        layoutMs /= passes;
        passMs /= passes;
        std::printf("cursor at %d of %d: edit + layout %.3f ms, with the redraw %.3f ms a pass (goal: under 2 ms)\n",
                    where, int(text.size()), layoutMs, passMs);
        fast = fast && passMs < 2.0;
    }
    editorReleaseAll();
    return fast ? 0 : 1;
}

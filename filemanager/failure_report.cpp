// The file manager's failure lines, printed as the system's other
// diagnostics are.
#include "filemanager/failure_report.h"

#include <cstdio>
#include <cstring>

// Turns a device's numeric answer into words and prints one line per failure. The same number can
// mean different things to a memory card and to other devices, so the card flag picks the table:
// -5 is a refused name on a card and an input/output error elsewhere. reportFailure looks the
// meaning up here, while reportRefusal prints a reason its caller supplies.
const char *describeAnswer(int answer, bool card)
{
    if (card) {
        switch (answer) {
        case -2: return "card unformatted";
        case -3: return "card full";
        case -4: return "name taken or not found";
        case -5: return "name or request refused";
        case -6: return "folder not empty";
        case -7: return "too many files open";
        case -10: return "no card";
        default: break;
        }
    } else {
        switch (answer) {
        case -2: return "not found";
        case -5: return "input/output error";
        case -9: return "request not supported";
        case -12: return "out of memory";
        case -13: return "access refused";
        case -17: return "name taken";
        case -19: return "no such device";
        case -20: return "not a folder";
        case -21: return "is a folder";
        case -22: return "name or request refused";
        case -24: return "too many files open";
        case -28: return "device full or size limit reached";
        case -30: return "read-only device";
        case -90: return "folder not empty";
        case -91: return "name too long";
        case -134: return "not supported";
        default: break;
        }
    }
    // Negative numbers missing from the chosen table end here, and so do zero and positive
    // answers, which stand for a transfer that stopped early.
    return answer < 0 ? "refused" : "short transfer";
}

void reportFailure(const char *action, const char *path, int answer, bool card)
{
    // A card, real or virtual, that has no room left is full; a unit may
    // have reached the size it was given.
    const bool onCard = std::strncmp(path, "mc", 2) == 0 || std::strncmp(path, "vmc", 3) == 0;
    // With card unset, -28 on "mc0:/A" reads "card full", while on "mass:/A" it reads "device full
    // or size limit reached".
    const char *meaning = !card && answer == -28 && onCard ? "card full" : describeAnswer(answer, card);
    std::printf("%s failed: %s: %d (%s)\n", action, path, answer, meaning);
}

void reportRefusal(const char *action, const char *path, const char *why)
{
    std::printf("%s failed: %s: %s\n", action, path, why);
}

// The partition actions of the HDD manager's menu. Each shows its progress
// and result on the message line and pauses so the result can be read.
#include "filemanager/partition_ops.h"

#include <cstdio>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libhdd.h"
#include "filemanager/hdd_manager.h"
#include "filemanager/hdl_info_client.h"
#include "launcher/draw.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"

namespace {


// The chooser's upper end: 128 * 1024 MB.
constexpr int kMaxSizeMB = 131072;
// The longest name createPartition accepts. Both renames want names shorter than this, so exactly
// 32 characters pass there as too long.
constexpr int kNameMax = 32;

// The wanted name, numbered past every record in order that bears it: a
// record already passed is not looked at again. field picks the name a
// record is compared by.
template <typename Field>
void uniqueName(const char *wanted, int records, Field field, char *out, size_t outSize)
{
    // Goes through the records once. With wanted "A" and records "A", "A1", "B", the first match
    // makes "A1", the second makes "A2", and "B" changes nothing.
    std::snprintf(out, outSize, "%s", wanted);
    int number = 0;
    for (int i = 0; i < records; i++) {
        if (std::strcmp(field(partitionInfos[i]), out) == 0)
            std::snprintf(out, outSize, "%s%d", wanted, ++number);
    }
}

// The partition of the first HDL game on the disk, in table order, that
// bears name: the one the module's rename takes. "" when none does.
void firstBearer(const char *name, char *partition, size_t size)
{
    // Set before the search, so a caller can test the first character to learn whether a bearer
    // was found.
    partition[0] = 0;
    for (int i = 0; i < partitionInfoCount; i++) {
        const PartitionInfo &p = partitionInfos[i];
        if (p.kind != PART_HDL && p.kind != PART_HDL_LOADED)
            continue;
        HdlGameInfo live;
        // The name is asked from the module, not taken from the record's cached hdlInfo, because
        // the module's rename goes by what is on the disk. A game that cannot be queried is passed
        // over.
        if (HdlGetGameInfo(p.name, &live) == 0 && std::strcmp(live.gameName, name) == 0) {
            size_t n = strnlen(p.name, sizeof p.name - 1);
            // A partition name that does not fit in the caller's buffer leaves the result "", the
            // same as no bearer.
            if (n < size) {
                std::memcpy(partition, p.name, n);
                partition[n] = 0;
            }
            return;
        }
    }
}

const char *partitionName(const PartitionInfo &p) { return p.name; }
const char *gameName(const PartitionInfo &p) { return p.hdlInfo.gameName; }

// Draws the pop-up, the value, the slider and the key legend into the current frame. It changes no
// state and leaves the flip to selectPartitionSize.
void drawSizeChooser(int value)
{
    const int W = screenWidth, H = screenHeight;
    const int cx = W / 2, cy = H / 2;
    drawPopupRect(guiColour(COL_BACKGR), W / 2 - 96, H / 2 - 48, W / 2 + 96, H / 2 + 48);
    drawFrameRect(W / 2 - 96, H / 2 - 48, W / 2 + 96, H / 2 + 48, guiColour(COL_FRAMES));
    char text[64];
    std::snprintf(text, sizeof text, "%d %s", value, uiText(181));
    printText(text, cx - 4 * (int)std::strlen(text), cy - 32, guiColour(COL_NORMAL), 1);
    drawFrameRect(cx - 40, cy - 40, cx + 40, cy - 8, guiColour(COL_FRAMES));
    std::snprintf(text, sizeof text, "128%s            %3d%s", uiText(181), 128, uiText(182));
    printText(text, cx - 88, cy, guiColour(COL_NORMAL), 1);
    // Maps the value to the slider's 152 pixels. 130944 is 131072 - 128, so 128 MB gives 0 and
    // 131072 MB gives 152; the integer division rounds down.
    int m = value * 152 / 130944;
    drawOpaqueRect(guiColour(COL_FRAMES), cx - 76, cy + 30, cx + 76, cy + 32);
    drawOpaqueRect(guiColour(COL_FRAMES), cx - 78 + m, cy + 24, cx - 76 + m, cy + 40);
    drawBackgroundRect(guiColour(COL_BACKGR), 0, legendY - 1, W, legendY + 16);
    char legend[256];
    std::snprintf(legend, sizeof legend,
                  swapKeys ? "\xff" "1:%s \xff" "0:%s \xff" "3:%s \xff<\xff::-/+128%s L1/R1:-/+1%s L2/R2:-/+10%s"
                           : "\xff" "0:%s \xff" "1:%s \xff" "3:%s \xff<\xff::-/+128%s L1/R1:-/+1%s L2/R2:-/+10%s",
                  uiText(55), uiText(57), uiText(62), uiText(181), uiText(182), uiText(182));
    printText(legend, 16, legendY, guiColour(COL_SELECT), 1);
}

}  // namespace

// Loops until confirm or cancel, adjusting the value from the pad. One button is taken per pass,
// in the order of the else-if chain, so two pressed together do not add up.
int selectPartitionSize(int minimumMB)
{
    int value = minimumMB;
    bool changedNow = true, changedBefore = false;
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput()) {
            int before = value;
            int b = padPressed;
            // RIGHT and LEFT move by 128 MB, the shoulder buttons by 1024 and 10240. The first R1
            // or R2 below its own step goes to exactly that step: from 128, R1 gives 1024 and then
            // 2048, while R2 gives 10240 and then 20480.
            if (b & PAD_RIGHT)
                value += 128;
            else if (b & PAD_LEFT)
                value -= 128;
            else if (b & PAD_R1)
                value = value < 1024 ? 1024 : value + 1024;
            else if (b & PAD_L1)
                value -= 1024;
            else if (b & PAD_R2)
                value = value < 10240 ? 10240 : value + 10240;
            else if (b & PAD_L2)
                value -= 10240;
            else if (b & (PAD_TRIANGLE | cancelButton()))
                return -1;
            else if (b & confirmButton())
                return value;
            // Each limit applies only to a move towards it. From 131072, RIGHT gives 131200 and is
            // set back to 131072; from 1024, L1 gives 0 and is raised to the minimum.
            if (value > before && value > kMaxSizeMB)
                value = kMaxSizeMB;
            if (value < before && value < minimumMB)
                value = minimumMB;
            changedNow = true;
        }
        // A change is drawn in two successive passes, each followed by a flip, so that both
        // buffers of a double-buffered screen hold the new value. Idle passes only flip.
        if (changedNow || changedBefore)
            drawSizeChooser(value);
        changedBefore = changedNow;
        changedNow = false;
        flipScreen();
    }
}

// Numbers the name, makes the filesystem and reads the table again on success, so the new
// partition's record comes from the disk and is not built here.
int createPartition(char *name, int sizeMB)
{
    showMessage(uiText(189));
    char candidate[48];
    uniqueName(name, PARTITION_INFO_MAX, partitionName, candidate, sizeof candidate);
    int r;
    if (std::strlen(candidate) > (size_t)kNameMax) {
        // The number would make a name the disk cannot hold.
        r = PARTITION_NAME_TOO_LONG;
    } else {
        // Written back before the request, so name holds the numbered form even when making the
        // partition fails. At most 32 characters and the NUL, which fills the caller's 33 bytes.
        std::memcpy(name, candidate, std::strlen(candidate) + 1);
        r = hddMakeFilesystem(sizeMB, candidate, HDD_GROUP_COMMON);
    }
    // This library call reports success with a positive size, unlike the remove and rename
    // requests, where 0 is success.
    if (r > 0) {
        readHddInfo();
        showMessage(uiText(190));
    } else {
        showMessage(uiText(191));
    }
    hddResultPause();
    return r;
}

// Takes the record by value, so its name, size and index stay usable while the table it came from
// is shifted below.
int removePartition(PartitionInfo record)
{
    showMessage(uiText(192));
    char path[40];
    std::snprintf(path, sizeof path, "hdd0:%s", record.name);
    int r = fileXioRemove(path);
    if (r != 0) {
        showMessage(uiText(194));
    } else {
        // The totals and the table are adjusted in memory instead of reading the disk again. The
        // used size must be lowered before computeHddFree works out the free space.
        hddUsedMB -= (uint32_t)record.pfsSizeMB;
        computeHddFree();
        int at = record.index;
        // An index outside the table skips the shift; the partition itself is already gone by
        // then.
        if (at >= 0 && at < partitionInfoCount) {
            partitionInfoCount--;
            for (int i = at; i < partitionInfoCount; i++) {
                // Closes the gap and renumbers each moved record, since index must equal the
                // record's position: the renames write their result through it.
                partitionInfos[i] = partitionInfos[i + 1];
                partitionInfos[i].index = i;
            }
            // Clears the vacated last record. createPartition and renameHdlGame compare names over
            // all PARTITION_INFO_MAX records, so a stale copy here would still count as a name in
            // use.
            std::memset(&partitionInfos[partitionInfoCount], 0, sizeof(PartitionInfo));
        }
        showMessage(uiText(193));
    }
    hddResultPause();
    return r;
}

// Renames on the disk first and touches the table only after that succeeded, so a failed request
// leaves the record as it was.
int renamePartition(PartitionInfo record, char *newName)
{
    showMessage(uiText(195));
    // Must come before uniqueName, which would meet the partition's own record and number an
    // unchanged name.
    if (std::strcmp(newName, record.name) == 0)
        return 0;
    char candidate[48];
    uniqueName(newName, partitionInfoCount, partitionName, candidate, sizeof candidate);
    if (std::strlen(candidate) >= (size_t)kNameMax) {
        showMessage(uiText(197));
        hddResultPause();
        return PARTITION_NAME_TOO_LONG;
    }
    std::memcpy(newName, candidate, std::strlen(candidate) + 1);
    char from[40], to[40];
    // Both names are under 32 characters here; the precision says so.
    std::snprintf(from, sizeof from, "hdd0:%.32s", record.name);
    std::snprintf(to, sizeof to, "hdd0:%.32s", candidate);
    int r = fileXioRename(from, to);
    if (r != 0) {
        showMessage(uiText(197));
        hddResultPause();
        return r;
    }
    // Only the name changes, so the one record is patched and the table is not read again.
    if (record.index >= 0 && record.index < PARTITION_INFO_MAX)
        std::snprintf(partitionInfos[record.index].name, sizeof record.name, "%.32s", candidate);
    showMessage(uiText(196));
    hddResultPause();
    return 0;
}

// The module's call takes only game names, not a partition. The function therefore checks before
// the call which partition would be hit, and afterwards which one was.
int renameHdlGame(PartitionInfo record, char *newName)
{
    showMessage(uiText(198));
    if (std::strcmp(newName, record.hdlInfo.gameName) == 0)
        return 0;
    char candidate[48];
    uniqueName(newName, PARTITION_INFO_MAX, gameName, candidate, sizeof candidate);
    if (std::strlen(candidate) >= (size_t)kNameMax) {
        showMessage(uiText(200));
        hddResultPause();
        return PARTITION_NAME_TOO_LONG;
    }
    std::memcpy(newName, candidate, std::strlen(candidate) + 1);
    // The module renames the first game of the old name on the disk; when
    // that is another game than the one chosen, nothing is renamed.
    char first[33];
    firstBearer(record.hdlInfo.gameName, first, sizeof first);
    // With "X" on partitions P1 and P2 in that order, renaming P2's game finds P1 first and is
    // refused. An empty first means no bearer was found, and the module is left to decide.
    if (first[0] && std::strcmp(first, record.name) != 0) {
        std::printf("Rename game failed: %s: \"%s\" is first borne by %s on the disk\n", record.name,
                    record.hdlInfo.gameName, first);
        std::snprintf(debugMessageBuffer, sizeof debugMessageBuffer,
                      "\"%s\"\nis also the game of %s,\nfirst on the disk", record.hdlInfo.gameName, first);
        showDebugMessage(debugMessageBuffer);
        showMessage(uiText(200));
        hddResultPause();
        return PARTITION_GAME_NOT_FIRST;
    }
    int r = HdlRenameGame(record.hdlInfo.gameName, candidate);
    HdlGameInfo after;
    // Success alone does not tell which game was renamed, so the chosen partition is asked for its
    // name again. The check is skipped when no first bearer was known.
    if (r == 0 && first[0] &&
        (HdlGetGameInfo(record.name, &after) != 0 || std::strcmp(after.gameName, candidate) != 0)) {
        // Another game took the name after all: it is given its old one back.
        HdlRenameGame(candidate, record.hdlInfo.gameName);
        std::printf("Rename game failed: %s: the module renamed another game\n", record.name);
        // Replaces the module's 0, so the failure branch below runs and the table keeps the old
        // name.
        r = PARTITION_GAME_NOT_FIRST;
    }
    if (r == 0) {
        if (record.index >= 0 && record.index < PARTITION_INFO_MAX)
            std::snprintf(partitionInfos[record.index].hdlInfo.gameName, sizeof record.hdlInfo.gameName, "%s",
                          candidate);
        showMessage(uiText(199));
    } else {
        std::printf("Rename game failed: %s: \"%s\" to \"%s\": %d\n", record.name, record.hdlInfo.gameName,
                    candidate, r);
        std::snprintf(debugMessageBuffer, sizeof debugMessageBuffer, "HdlRenameGame(\"%s\",\n  \"%s\")\n=> %d",
                      record.hdlInfo.gameName, candidate, r);
        showDebugMessage(debugMessageBuffer);
        showMessage(uiText(200));
    }
    hddResultPause();
    return r;
}

// The result is shown before the table is read again, and the reading happens after a failure too,
// so the records follow whatever the disk now holds.
int formatHdd()
{
    showMessage(uiText(204));
    int r = hddFormat();
    showMessage(uiText(r == 0 ? 205 : 206));
    hddResultPause();
    readHddInfo();
    return r;
}

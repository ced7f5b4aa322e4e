// Consoles made before the partitions' files moved into the image kept them
// in host folders, DIR/hdd0.pfs/NAME/. When the disk is opened, each such
// folder's files are copied into its partition, read back, and only then is
// the folder moved to DIR/hdd0.pfs.moved/NAME; one line on standard output
// for each partition says what was done, or why its folder was left as it is.
// While a copy is under way, DIR/hdd0.pfs.moving names its partition, so a
// start cut short by the power going is followed by a fresh copy.
#pragma once

namespace sim::hdd {

// The number of folders moved; nothing happens without an hdd0.pfs folder.
int moveOldPartitionFolders();

}  // namespace sim::hdd

// Placeholder screen: returns at once until the HDD manager is built.
#include "filemanager/hdd_manager.h"

void hddManager() {}

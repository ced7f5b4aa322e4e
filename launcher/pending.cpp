// Stand-ins for names other units define, so that everything links until
// they land. Each owner deletes its stand-in when the real one arrives.
#include "launcher/pending_decls.h"

char VelmorantDir[1025];                                // stand-in until settings.cpp lands
const char *langTable[330];                             // stand-in until language.cpp lands
void showMessage(const char *text) { (void)text; }      // stand-in until draw.cpp lands
int sceCdInit(int mode) { (void)mode; return 1; }       // stand-in until libcdvd lands
int sceCdDiskReady(int mode) { (void)mode; return 2; }  // stand-in until libcdvd lands
int hdlInfoBindRpc(void) { return -1; }                 // stand-in until hdl_info_client.cpp lands

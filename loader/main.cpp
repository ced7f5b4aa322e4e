// Entry of the loader program; the runtime passes the result to Exit.
#include "loader/loader.h"

int main(int argc, char *argv[]) { return loaderMain(argc, argv); }

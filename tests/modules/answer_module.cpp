// A second IOP module for the tests: does nothing, and says so with 42.
extern "C" int _start(int, char **) { return 42; }

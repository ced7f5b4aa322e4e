// Launcher entry point.
#include <cstdio>

int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    std::printf("Velmorant\n");
    return 0;
}

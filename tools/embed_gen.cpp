// Carries a file as bytes in a program: embed_gen IN OUT.cpp SYMBOL [SIZE]
// writes a source defining SYMBOL (the bytes, 64-byte aligned) and SIZE
// (default SYMBOL_size), its length.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: embed_gen IN OUT SYMBOL [SIZE]\n");
        return 2;
    }
    struct stat st;
    if (stat(argv[1], &st) != 0) {
        std::fprintf(stderr, "embed_gen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string path = argv[1], sym = argv[3];
    std::string size = argc == 5 ? argv[4] : sym + "_size";
    std::string quoted;
    for (char c : path) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::ofstream out(argv[2]);
    out << "// Generated from " << path.substr(path.rfind('/') + 1) << "; do not edit.\n"
        << "__asm__(\".section .rodata\\n\"\n"
        << "        \".global " << sym << "\\n\"\n"
        << "        \".type " << sym << ", @object\\n\"\n"
        << "        \".balign 64\\n\"\n"
        << "        \"" << sym << ":\\n\"\n"
        << "        \".incbin \\\"" << quoted << "\\\"\\n\"\n"
        << "        \".byte 0\\n\"\n"
        << "        \".size " << sym << ", . - " << sym << "\\n\"\n"
        << "        \".previous\\n\");\n"
        << "extern const unsigned int " << size << ";\n"
        << "const unsigned int " << size << " = " << (unsigned long)st.st_size << "u;\n";
    return out ? 0 : 1;
}

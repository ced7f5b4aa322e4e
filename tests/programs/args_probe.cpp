// Second program of the file-and-hand-over scenario: started by ExecPS2, it
// writes its arguments and what it finds of the IOP it inherited to
// mc0:/SCEN/ARGS.TXT, then leaves through LoadExecPS2.
#include <string>
#include "ee/fcntl_ee.h"
#include "ee/fileXio_rpc.h"
#include "ee/kernel.h"

namespace {

std::string readText(const char *path)
{
    int fd = fileXioOpen(path, O_RDONLY);
    if (fd < 0) return "<" + std::to_string(fd) + ">";
    char buf[256];
    int n = fileXioRead(fd, buf, sizeof buf);
    fileXioClose(fd);
    return n < 0 ? "<read>" : std::string(buf, (size_t)n);
}

}  // namespace

int main(int argc, char **argv)
{
    fileXioInit();
    std::string rep = "argc " + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; i++) rep += "arg " + std::string(argv[i]) + "\n";
    rep += "echo " + readText("echo:carried") + "\n";
    rep += "mass " + readText("mass:OUT.TXT") + "\n";
    int fd = fileXioOpen("mc0:/SCEN/ARGS.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        fileXioWrite(fd, rep.data(), (int)rep.size());
        fileXioClose(fd);
    }
    char a0[] = "cdrom0:\\SLUS_000.00;1", a1[] = "1.00";
    char *args[] = {a0, a1};
    LoadExecPS2("rom0:PS1DRV", 2, args);
}

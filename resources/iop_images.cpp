// The platform's modules are carried as stand-in images naming the console
// service each one starts.
#include "resources/iop_images.h"

#define VEL_IOP_IMAGE(sym, service) \
    static const unsigned char sym##Bytes[] = "SIMMOD:" service; \
    extern const unsigned char *const sym = sym##Bytes; \
    extern const unsigned int sym##Size = sizeof(sym##Bytes)

VEL_IOP_IMAGE(iopImageFileManager, "IOX/File_Manager");
VEL_IOP_IMAGE(iopImageFileManagerRpc, "IOX/File_Manager_Rpc");
VEL_IOP_IMAGE(iopImageAllowDvdv, "AllowDVDV");
VEL_IOP_IMAGE(iopImageMcman, "mcman_cex");
VEL_IOP_IMAGE(iopImageMcserv, "mcserv");
VEL_IOP_IMAGE(iopImageCdfs, "cdfs");
VEL_IOP_IMAGE(iopImageDev9, "dev9");
VEL_IOP_IMAGE(iopImageAtad, "atad");
VEL_IOP_IMAGE(iopImageHdd, "hdd_driver");
VEL_IOP_IMAGE(iopImagePfs, "pfs_driver");
VEL_IOP_IMAGE(iopImageUsbd, "usbd");
VEL_IOP_IMAGE(iopImageUsbMass, "usbhdfsd");
VEL_IOP_IMAGE(iopImageUsbKbd, "ps2kbd");
VEL_IOP_IMAGE(iopImagePoweroff, "Poweroff_Handler");

// The system's own modules are their shared objects; the size comes with the bytes.
extern const unsigned char vmcFsModuleBytes[];
extern const unsigned char *const iopImageVmcFs = vmcFsModuleBytes;
extern const unsigned char hdlInfoModuleBytes[];
extern const unsigned char *const iopImageHdlInfo = hdlInfoModuleBytes;

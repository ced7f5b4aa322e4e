// IOP module images carried in the launcher's data.
#pragma once

#define VEL_DECLARE_IOP_IMAGE(sym) \
    extern const unsigned char *const sym; \
    extern const unsigned int sym##Size

VEL_DECLARE_IOP_IMAGE(iopImageFileManager);
VEL_DECLARE_IOP_IMAGE(iopImageFileManagerRpc);
VEL_DECLARE_IOP_IMAGE(iopImageAllowDvdv);
VEL_DECLARE_IOP_IMAGE(iopImageMcman);
VEL_DECLARE_IOP_IMAGE(iopImageMcserv);
VEL_DECLARE_IOP_IMAGE(iopImageCdfs);
VEL_DECLARE_IOP_IMAGE(iopImageDev9);
VEL_DECLARE_IOP_IMAGE(iopImageAtad);
VEL_DECLARE_IOP_IMAGE(iopImageHdd);
VEL_DECLARE_IOP_IMAGE(iopImagePfs);
VEL_DECLARE_IOP_IMAGE(iopImageUsbd);
VEL_DECLARE_IOP_IMAGE(iopImageUsbMass);
VEL_DECLARE_IOP_IMAGE(iopImageUsbKbd);
VEL_DECLARE_IOP_IMAGE(iopImagePoweroff);
// The system's own modules; size 0 while not built in.
VEL_DECLARE_IOP_IMAGE(iopImageVmcFs);
VEL_DECLARE_IOP_IMAGE(iopImageHdlInfo);

#undef VEL_DECLARE_IOP_IMAGE

/*
 * boundary_user: a C program built against an installed prefix with
 * nothing but `pkg-config xwd-filter` (the host records, the kernel
 * services and the stand-in kernel), as a new host of the filter would be.
 * It loads the plug-in the pkg-config file names and describes a file.
 *
 *   boundary_user PLUGIN FILE.xwd    prints "width height bits", exit 0
 */
#include <host_api.h>
#include <xwd_kernel.h>

#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: boundary_user PLUGIN FILE.xwd\n");
        return 2;
    }
    /* The plug-in finds the kernel services in this program. */
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    FltInfoFunction info = NULL;
    *(void**)&info = dlsym(plugin, "fltInfo");
    const FileHandle file = hostOpen(argv[2], HOST_MODE_READ, HOST_PERMISSION_READ);
    int status = FLT_ERR_OPEN;
    FileInfo description = {0};
    if (info != NULL && file >= 0) {
        FileInfoRequest request = {0, file, &description};
        status = info(&request);
    }
    if (file >= 0) {
        hostClose(file);
    }
    dlclose(plugin);
    if (status != FLT_OK) {
        fprintf(stderr, "%s: status %d\n", argv[2], status);
        return 1;
    }
    printf("%d %d %d\n", description.width, description.height, description.bitsPerPixel);
    return 0;
}
